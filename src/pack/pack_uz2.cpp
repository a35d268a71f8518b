// A redirect's compressed package as a pack of one member: the package it holds, named as the
// file less its ".uz2".
#include <vector>

#include "pack/member_name.h"
#include "pack/pack_reader.h"
#include "package/uz2_format.h"

namespace maplens {

bool ReadUz2(const std::filesystem::path& file, PackVisitor& visitor, std::string* error,
             const PackLimits& limits) {
    std::uint64_t size = 0;
    if (!IsPackFile(file, &size, error)) return false;
    const std::u8string fileName = file.filename().u8string();
    const std::string raw(fileName.begin(), fileName.end() - 4);  // less ".uz2"
    PackMember member;
    std::string why;
    if (!MakeSafeMemberName(raw, &member.name, &why) ||
        member.name.find('/') != std::string::npos) {
        visitor.Refuse(PrintableMemberName(raw), why.empty() ? "the name is no file name" : why);
        return true;
    }
    if (!visitor.Wants(member)) return true;
    std::vector<std::uint8_t> package;
    if (!Uz2DecompressFile(file, package, &why, limits.memberBytes)) {
        *error = member.name + ": " + why;
        return false;
    }
    member.size = package.size();
    visitor.Take(member, package);
    return true;
}

}  // namespace maplens
