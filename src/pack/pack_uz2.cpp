// A redirect's compressed package as a pack of one member: the package it holds, named as the
// file less its ".uz2".
#include <vector>

#include "pack/member_name.h"
#include "pack/pack_install.h"
#include "pack/pack_reader.h"
#include "package/uz2_format.h"

namespace maplens {

// A refused name and a member the visitor does not want both end in true; false is kept for a file
// that is not a regular one or does not decompress.
bool ReadUz2(const std::filesystem::path& file, PackVisitor& visitor, std::string* error,
             const PackLimits& limits) {
    std::uint64_t size = 0;
    if (!IsPackFile(file, &size, error)) return false;
    const std::u8string fileName = file.filename().u8string();
    // Taking four characters off the end needs a name at least that long, so the caller must have
    // settled the extension first: "DM-Foo.ut2.uz2" leaves "DM-Foo.ut2".
    const std::string raw(fileName.begin(), fileName.end() - 4);  // less ".uz2"
    PackMember member;
    std::string why;
    if (!MakeSafeMemberName(raw, &member.name, &why) ||
        member.name.find('/') != std::string::npos) {
        visitor.Refuse(PrintableMemberName(raw), why.empty() ? "the name is no file name" : why);
        return true;
    }
    // The member's size is still 0 here, since it is known only once the package is decompressed;
    // Take gets the real one.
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

namespace maplens {

// False with an empty scan.error means that the package was read but no screenshot texture was
// located; the summary is filled all the same.
bool ScanUz2Package(const std::filesystem::path& file, PackageScan& scan) {
    scan.offsets.clear();
    scan.data.Clear();
    scan.summary = {};
    scan.format = TextureFormat::None;
    scan.error.clear();
    // A pipe would hold the reader up waiting for a writer; only a regular file is read.
    std::uint64_t size = 0;
    if (!IsPackFile(file, &size, &scan.error)) return false;
    std::vector<std::uint8_t> package;
    if (!Uz2DecompressFile(file, package, &scan.error, kMaxMemberBytes)) return false;
    scan.data.Assign(package);
    // The package's own name: the file's less ".uz2".
    const std::u8string fileName = file.filename().u8string();
    const std::string name(fileName.begin(), fileName.end() - 4);
    // The summary must come first, as it yields where the texture search starts. Both steps work
    // on the decompressed bytes held in scan.data, not on those of the file.
    SummaryResult found = ReadMapSummary(scan.data.bytes(), name);
    scan.summary = std::move(found.summary);
    LocateScreenshotTextures(scan.data.bytes(), found.textureSearchStart, scan.format,
                             scan.offsets);
    return !scan.offsets.empty();
}

bool ReadUz2PackageTables(const std::filesystem::path& file, PackageTables& tables,
                          std::string* error) {
    std::uint64_t size = 0;
    if (!IsPackFile(file, &size, error)) return false;
    std::vector<std::uint8_t> package;
    if (!Uz2DecompressFile(file, package, error, kMaxMemberBytes)) return false;
    return ReadPackageTables(package, tables, error);
}

bool ScanPackageFile(const std::filesystem::path& file, PackageScan& scan) {
    PackKind kind;
    // `kind` starts without a value, so it may be read only after PackKindOf has returned true;
    // the order of the two tests matters.
    if (PackKindOf(file, &kind) && kind == PackKind::Uz2) return ScanUz2Package(file, scan);
    return ScanPackage(file, scan);
}

bool ReadPackageFileTables(const std::filesystem::path& file, PackageTables& tables,
                           std::string* error) {
    PackKind kind;
    if (PackKindOf(file, &kind) && kind == PackKind::Uz2) {
        return ReadUz2PackageTables(file, tables, error);
    }
    return ReadPackageTables(file, tables, error);
}

}  // namespace maplens
