// A whole file seen read-only through the system's memory mapping: its bytes are the page cache's
// own pages, read as they are touched, and take no memory of the program's. Plain C++; no Qt.
//
// A mapped file that another program cuts shorter would end this program at the first read past
// its new end. Windows refuses to cut a mapped file. Elsewhere the first read there puts zeros in
// place of the whole rest of the mapping at once, however much of it is read afterwards, and the
// mapping remembers the cut: whatever was made from the bytes since is then to be thrown away. A
// cut inside the last page raises nothing (that page reads zeros past the new end); the file's
// size tells it. Bytes of a mapping handed to the system (a write to a file) are copied into a
// buffer first: the system answers a read past the end with an error, not with the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace maplens::platform {

class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile() { Close(); }
    MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }
    MappedFile& operator=(MappedFile&& other) noexcept {
        if (this != &other) {
            Close();
            std::swap(data_, other.data_);
            std::swap(size_, other.size_);
            std::swap(guard_, other.guard_);
            std::swap(file_, other.file_);
        }
        return *this;
    }

    // Maps the regular file at `path`, at the size it has now. Closes what was mapped before.
    // False with `error` set when it cannot be mapped (a file without bytes cannot).
    bool Open(const std::filesystem::path& path, std::string* error);
    void Close();

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool IsOpen() const { return data_ != nullptr; }

    // False once a read found part of the file gone since it was mapped (the bytes there read
    // as zeros), or once the file is shorter than when it was mapped.
    bool Intact() const;

  private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    int guard_ = -1;  // the slot that watches for reads past a cut-short end; -1 for none
    int file_ = -1;   // kept open to measure the file again
};

}  // namespace maplens::platform
