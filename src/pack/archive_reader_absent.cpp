// The build without libarchive: zip, 7z and rar packs are refused with a message.
#include "pack/pack_reader.h"

namespace maplens {

bool ReadsArchives() {
    return false;
}

bool ReadArchive(const std::filesystem::path&, PackVisitor&, std::string* error,
                 const PackLimits&) {
    *error = "this build of the program reads no zip, 7z or rar packs";
    return false;
}

}  // namespace maplens
