// maplens-scan uz2: single packages compressed for a server's redirect, or such files
// decompressed, one report line each.
#include <system_error>

#include "cache/atomic_file.h"
#include "cli/commands.h"
#include "cli/scan_report.h"
#include "package/uz2_format.h"
#include "platform/files.h"
#include "platform/mapped_file.h"

namespace maplens::cli {
namespace {

namespace fs = std::filesystem;

// Bounds both directions: the mapped size before compression and the output of decompression.
constexpr std::uint64_t kMaxPackageBytes = kUz2MaxPackageBytes;

// Path text as UTF-8 whatever the system's own path encoding, which is what JsonString needs.
std::string PathText(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The name must be longer than the suffix: a bare ".uz2" would leave an empty output name. Only
// ASCII letters are lowered, so "Town.UZ2" passes whatever the locale.
bool EndsWithUz2(const std::string& name) {
    if (name.size() <= 4) return false;
    std::string suffix = name.substr(name.size() - 4);
    for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return suffix == ".uz2";
}

// The `.uz2` bytes of the package in the regular file `file`, compressed from its mapping
// (a package is never copied into memory whole); empty with `error` set when it cannot be read.
std::vector<std::uint8_t> CompressFile(const fs::path& file, std::string* error) {
    std::error_code ec;
    // Follows symbolic links, so a link to a regular file is accepted while folders and devices
    // are refused.
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::is_regular_file(status)) {
        *error = "not a file that can be read";
        return {};
    }
    // Handled before mapping, since systems commonly refuse to map zero bytes.
    if (fs::file_size(file, ec) == 0 && !ec) return Uz2Compress({}, error);
    platform::MappedFile mapped;
    if (!mapped.Open(file, error)) return {};
    if (mapped.size() > kMaxPackageBytes) {
        *error = "larger than any package of the game";
        return {};
    }
    std::vector<std::uint8_t> compressed = Uz2Compress({mapped.data(), mapped.size()}, error);
    // Asked only after compression, when all reading of the mapping is over; a result made from
    // changing bytes is dropped.
    if (!mapped.Intact()) {
        *error = "the file changed while it was read";
        return {};
    }
    return compressed;
}

}  // namespace

int Uz2(bool decompress, const std::optional<fs::path>& outDir,
        const std::vector<std::string>& files, const PrintLine& print) {
    // One failed file sets this to 1 and the loop goes on, so the files after it are still
    // handled.
    int status = 0;
    std::error_code made;
    if (outDir) fs::create_directories(*outDir, made);
    for (const std::string& given : files) {
        const fs::path file(given);
        const std::string name = PathText(file.filename());
        std::string error;
        if (decompress && !EndsWithUz2(name)) {
            print(ErrorReport(given, "its name does not end in .uz2"));
            status = 1;
            continue;
        }
        // "Town.pkg" becomes "Town.pkg.uz2" and back; the suffix test above makes the subtraction
        // valid.
        const std::string outName = decompress ? name.substr(0, name.size() - 4) : name + ".uz2";
        // Without an output folder the result lands beside its source. Going through u8string
        // makes the path read the name as UTF-8, not in the Windows code page.
        const fs::path out = (outDir ? *outDir : file.parent_path()) /
                             fs::path(std::u8string(outName.begin(), outName.end()));
        // An existing file is someone's: never replaced without a word, as the game's own
        // compressor would.
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // existing. Checked before the work, so a refused file costs no compression.
        if (fs::exists(fs::symlink_status(out, ec))) {
            print(ErrorReport(given, PathText(out) + " exists; it is left as it is"));
            status = 1;
            continue;
        }
        std::vector<std::uint8_t> bytes;
        bool made = false;
        if (decompress) {
            made = Uz2DecompressFile(file, bytes, &error, kMaxPackageBytes);
        } else {
            bytes = CompressFile(file, &error);
            // CompressFile signals failure by returning no bytes; decompression has its own result
            // flag, so there the size of the output plays no part.
            made = !bytes.empty();
        }
        if (!made) {
            print(ErrorReport(given, error));
            status = 1;
            continue;
        }
        // Reached only with the complete result in memory, so a failed conversion leaves no output
        // file behind.
        if (!WriteFileAtomically(platform::FromFileSystemPath(out), bytes, Durability::Flushed,
                                 Links::Replace)) {
            print(ErrorReport(given, PathText(out) + ": cannot be written"));
            status = 1;
            continue;
        }
        // "bytes" is the size of the file written, not of the one given.
        print("{\"file\": " + JsonString(given) + ", \"written\": " + JsonString(PathText(out)) +
              ", \"bytes\": " + std::to_string(bytes.size()) + "}");
    }
    return status;
}

}  // namespace maplens::cli
