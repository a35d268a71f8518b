// libFuzzer target over the Wine registry reader: any file must give a defined answer without
// reading past the data.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/wine_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    maplens::platform::IsWin64Registry(file);
    maplens::platform::FindWineGameFolder(file);
    maplens::platform::FindWineRegistryString(file, "Software\\Wine", "Version");
    return 0;
}
