#include <windows.h>

#include <string>

#include "support/undeletable_file.h"

namespace maplens::testing {

bool UndeletableFile::Hold(const QString& path) {
    const std::wstring name = path.toStdWString();
    // Shared for reading only: a delete fails with a sharing violation while it is open.
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = file;
    return true;
}

UndeletableFile::~UndeletableFile() {
    if (handle_ != nullptr) ::CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace maplens::testing
