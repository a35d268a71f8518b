// Stands in for the game's executable in the Windows tests: records the command line it was
// started with and its working folder, then ends. The record is `started.txt` beside the
// program, UTF-16: the command line, a line feed, the working folder. It is written under
// another name first and renamed when complete, so that a reader never sees half of it.
#include <windows.h>

namespace {

bool WriteAll(HANDLE file, const wchar_t* text, DWORD characters) {
    DWORD written = 0;
    const DWORD bytes = characters * sizeof(wchar_t);
    return WriteFile(file, text, bytes, &written, nullptr) && written == bytes;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    DWORD end = length;
    while (end > 0 && folder[end - 1] != L'\\') --end;
    folder[end] = L'\0';

    wchar_t partial[MAX_PATH + 16], record[MAX_PATH + 16];
    lstrcpyW(partial, folder);
    lstrcatW(partial, L"started.part");
    lstrcpyW(record, folder);
    lstrcatW(record, L"started.txt");

    wchar_t workingFolder[MAX_PATH];
    const DWORD workingLength = GetCurrentDirectoryW(MAX_PATH, workingFolder);
    if (workingLength == 0 || workingLength >= MAX_PATH) return 1;

    HANDLE file = CreateFileW(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    const wchar_t* line = GetCommandLineW();
    const bool written = WriteAll(file, line, lstrlenW(line)) && WriteAll(file, L"\n", 1) &&
                         WriteAll(file, workingFolder, workingLength);
    CloseHandle(file);
    if (!written) return 1;
    return MoveFileExW(partial, record, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
