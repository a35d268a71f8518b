// libFuzzer target over the installer's reader and the member names it gives: any bytes must
// give a directory whose files all lie inside the bytes, each its own, or an error; every name is
// made safe or refused with a reason, and a safe name is a relative path of plain parts.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "pack/member_name.h"
#include "pack/umod_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    maplens::UmodDirectory directory;
    std::string error;
    if (!maplens::ReadUmodDirectory(bytes, directory, &error, 100000)) {
        if (error.empty() || !directory.files.empty()) __builtin_trap();
        return 0;
    }
    maplens::MemberNameSet names;
    std::uint64_t total = 0;
    for (const maplens::UmodFile& file : directory.files) {
        const std::span<const std::uint8_t> member = maplens::UmodFileBytes(bytes, file);
        total += member.size();
        if (member.data() < data || member.data() + member.size() > data + size) __builtin_trap();
        std::string safe, why;
        if (!maplens::MakeSafeMemberName(file.name, &safe, &why)) {
            if (why.empty()) __builtin_trap();
            continue;
        }
        if (safe.empty() || safe.front() == '/' || safe.back() == '/' ||
            safe.find('\\') != std::string::npos || safe.find(':') != std::string::npos ||
            safe.find("//") != std::string::npos ||
            ("/" + safe + "/").find("/../") != std::string::npos) {
            __builtin_trap();
        }
        (void)names.Add(safe, &why);
    }
    // Files that share no byte hold no more than the bytes before the trailer.
    if (total > size) __builtin_trap();
    return 0;
}
