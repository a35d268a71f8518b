// The map package scanner: finds a map's summary texts and its screenshot textures among the
// bytes of a package by fixed byte signatures and distances. The package format itself is never
// parsed. Plain C++; no Qt.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/signature_search.h"
#include "platform/mapped_file.h"

namespace maplens {

// The four bytes every package file of the engine starts with, maps and texture, sound, code and
// mesh packages alike: the package tag 0x9E2A83C1, stored little-endian. The scanner never looks
// for them.
inline constexpr std::array<std::uint8_t, 4> kPackageTag = {0xC1, 0x83, 0x2A, 0x9E};

// Kind of the screenshots found by the last scan. Code 2 is not used.
enum class TextureFormat : int {
    None = 0,      // nothing found
    Dxt1 = 1,      // DXT1, 8-byte blocks; top level 65536 bytes
    Blocks16 = 3,  // 16-byte blocks (DXT3 or DXT5), cached as DXT3; top level 131072 bytes
    Rgba32 = 4,    // 4 bytes per pixel (blue, green, red, alpha); top level 524288 bytes
};

// Ascending offsets into PackageData of the first pixel byte of each screenshot's top level.
using TextureOffsets = std::vector<std::size_t>;

// Title, author and game type of a map. The texts are package bytes, one byte per character
// (the game writes them in Windows-1250); each may be empty.
struct MapSummary {
    std::string title;
    std::string author;
    std::string gameType;
};

// The pages of a large package where each of the scanner's signatures starts, so that its
// searches touch only those pages of the mapping.
struct SignaturePages {
    PageMap markerRuns;
    PageMap dxt1Sizes;
    PageMap blockSizes;
    PageMap pixelSizes;
    PageMap levelTails;
    PageMap lastLevelTails;

    // Nothing marked, for data of `size` bytes.
    void Reset(std::size_t size);
    // Marks what starts among the first `starts` positions of `bytes`, a piece of the data from
    // `offset` on; the piece must reach kOverlap bytes past them unless the data ends there.
    void Mark(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t starts);
    static constexpr std::size_t kOverlap = 16;  // at least the longest signature less one
};

// The complete bytes of the package last scanned. A package up to kMapAbove bytes is read into a
// buffer kept from one load to the next. A larger one is mapped: its bytes stay the system's page
// cache and are read where they are touched, so that a fresh process pays for no buffer of the
// package's size. A program that loads package after package on one thread, on several threads
// at once, reads larger ones too (ReadUpTo): its buffer is made once, and copying a map's few
// megabytes costs less than mapping them, where each mapping and unmapping waits for the other
// threads' and unmapping interrupts every processor the program runs on. For the scanner, one
// pass over the bytes of a package above kMapAbove, read or mapped, notes where its signatures
// start, and its searches come back only to those pages.
class PackageData {
  public:
    static constexpr std::size_t kMapAbove = std::size_t{256} << 10;
    // What the commands that go through many packages read rather than map.
    static constexpr std::size_t kBatchReadUpTo = std::size_t{16} << 20;

    // From now on the scanner's loads read packages up to `size` bytes (at least kMapAbove)
    // into the buffer instead of mapping them.
    void ReadUpTo(std::size_t size) { loadMapAbove_ = std::max(size, kMapAbove); }

    // Takes the whole file as bytes alone, for readers that look at a few places of it: a larger
    // package is mapped and nothing of it read yet. On failure the data is empty and `error`
    // says why.
    bool Open(const std::filesystem::path& path, std::string* error) {
        return Take(path, kMapAbove, error);
    }
    // Takes the whole file for the scanner, read up to the size ReadUpTo set and mapped above it,
    // and where the signatures start.
    bool Load(const std::filesystem::path& path, std::string* error);
    // Replaces the data by a copy of `bytes` (tests and tools).
    void Assign(std::span<const std::uint8_t> bytes);
    // Lets go of the data; the buffer is kept, a mapped package is let go.
    void Clear();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // False when the mapped package was cut shorter while its bytes were read: what was made
    // from them is not the package's and must be thrown away.
    bool Intact() const { return mapped_.Intact(); }
    // Where the signatures start in a package above kMapAbove that Load took; nullptr otherwise.
    const SignaturePages* pages() const { return marked_ ? &pages_ : nullptr; }

  private:
    bool Take(const std::filesystem::path& path, std::size_t mapAbove, std::string* error);
    std::uint8_t* Reserve(std::size_t size);
    bool ReadWhole(const std::filesystem::path& path, std::size_t size, std::string* error);
    void MarkSignatures();

    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_ = 0;
    platform::MappedFile mapped_;
    SignaturePages pages_;
    bool marked_ = false;
    std::size_t loadMapAbove_ = kMapAbove;
    const std::uint8_t* data_ = nullptr;  // the buffer or the mapping
    std::size_t size_ = 0;
};

// Why a package cannot be taken: another program cut it shorter while it was read.
inline constexpr char kPackageCutShort[] = "the package was cut shorter while it was read";

// Everything one scan leaves for its caller: the bytes, the summary and the screenshots found.
// The cache writers copy texture bytes out of `data` until the next scan.
struct PackageScan {
    PackageData data;
    MapSummary summary;
    TextureFormat format = TextureFormat::None;
    TextureOffsets offsets;
    std::string error;  // why the package could not be read; empty otherwise
};

// What ReadMapSummary finds: the summary, and where the screenshot search begins
// (std::nullopt: there is nothing to search).
struct SummaryResult {
    MapSummary summary;
    std::optional<std::size_t> textureSearchStart;
};

// Reads the package at `packagePath` into `scan.data`, reads its summary and locates its
// screenshots. True when at least one screenshot was found. A package that cannot be read gives
// false, empty results and a message in `scan.error`.
bool ScanPackage(const std::filesystem::path& packagePath, PackageScan& scan);

// Finds title, author and game type after the marker run; `fileName` (without folder) gives the
// game type when the package names none.
// `pages`, when given, tells where the signatures start in `data`.
SummaryResult ReadMapSummary(std::span<const std::uint8_t> data, std::string_view fileName,
                             const SignaturePages* pages = nullptr);

// Finds the screenshot textures from `searchStart` on: DXT1 first, then 16-byte blocks, then
// 4 bytes per pixel; only the first kind that yields anything is reported.
void LocateScreenshotTextures(std::span<const std::uint8_t> data,
                              std::optional<std::size_t> searchStart, TextureFormat& format,
                              TextureOffsets& offsets, const SignaturePages* pages = nullptr);

// Bytes below 32 or above 129 become blanks; blanks are trimmed from both ends.
std::string CleanLabelText(std::string_view bytes);

}  // namespace maplens
