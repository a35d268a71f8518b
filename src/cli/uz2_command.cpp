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

// Compresses the package in the regular file `file` from its mapping (a package is never copied
// into memory whole) into `out`; false with `error` set when it cannot be read.
bool CompressFile(const fs::path& file, NewFileWriter& out, std::uint64_t* written,
                  std::string* error) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::is_regular_file(status)) {
        *error = "not a file that can be read";
        return false;
    }
    std::vector<std::uint8_t> compressed;
    platform::MappedFile mapped;
    if (fs::file_size(file, ec) == 0 && !ec) {
        compressed = Uz2Compress({}, error);
    } else {
        if (!mapped.Open(file, error)) return false;
        if (mapped.size() > kMaxPackageBytes) {
            *error = "larger than any package of the game";
            return false;
        }
        compressed = Uz2Compress({mapped.data(), mapped.size()}, error);
        if (!mapped.Intact()) {
            *error = "the file changed while it was read";
            return false;
        }
    }
    if (compressed.empty()) return false;
    *written = compressed.size();
    if (!out.Write(compressed)) {
        error->clear();  // the writer's failure, reported as such
        return false;
    }
    return true;
}

// Decompresses the `.uz2` file `file` into `out` as its chunks are inflated, a batch at a time;
// false with `error` set when it cannot be read or breaks the format, or empty when the write
// failed.
bool DecompressFile(const fs::path& file, NewFileWriter& out, std::uint64_t* written,
                    std::string* error) {
    bool writeFailed = false;
    const bool read = Uz2DecompressFile(
        file,
        [&](std::span<const std::uint8_t> bytes) {
            *written += bytes.size();
            writeFailed = !out.Write(bytes);
            return !writeFailed;
        },
        error, kMaxPackageBytes);
    if (writeFailed) error->clear();
    return read;
}

}  // namespace

int Uz2(bool decompress, const std::optional<fs::path>& outDir,
        const std::vector<std::string>& files, const PrintLine& print) {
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
        const std::string outName = decompress ? name.substr(0, name.size() - 4) : name + ".uz2";
        const fs::path out = (outDir ? *outDir : file.parent_path()) /
                             fs::path(std::u8string(outName.begin(), outName.end()));
        // An existing file is someone's: never replaced without a word, as the game's own
        // compressor would.
        std::error_code ec;
        if (fs::exists(fs::symlink_status(out, ec))) {
            print(ErrorReport(given, PathText(out) + " exists; it is left as it is"));
            status = 1;
            continue;
        }
        // Written beside its name and named only when whole; a file that took the name
        // meanwhile stays as well.
        NewFileWriter writer(platform::FromFileSystemPath(out));
        std::uint64_t bytes = 0;
        const bool made = decompress ? DecompressFile(file, writer, &bytes, &error)
                                     : CompressFile(file, writer, &bytes, &error);
        if (!made && !error.empty()) {
            print(ErrorReport(given, error));
            status = 1;
            continue;
        }
        const NewFileWriter::Result result = made ? writer.Finish() : NewFileWriter::Result::Failed;
        if (result != NewFileWriter::Result::Written) {
            print(ErrorReport(given, PathText(out) + (result == NewFileWriter::Result::Taken
                                                          ? " exists; it is left as it is"
                                                          : ": cannot be written")));
            status = 1;
            continue;
        }
        print("{\"file\": " + JsonString(given) + ", \"written\": " + JsonString(PathText(out)) +
              ", \"bytes\": " + std::to_string(bytes) + "}");
    }
    return status;
}

}  // namespace maplens::cli
