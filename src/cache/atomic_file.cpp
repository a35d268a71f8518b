#include "cache/atomic_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>

#include "platform/files.h"

namespace maplens {
namespace {

using platform::FileHandle;
using platform::kNoFile;

// What `durability` asks of a file whose bytes are all written: false when a flush failed.
bool ToDisk(FileHandle file, Durability durability) {
    if (durability == Durability::Flushed) return platform::SyncFile(file);
    if (durability == Durability::Batched) platform::StartWritingToDisk(file);
    return true;
}

std::function<WriteFault(const QString&)>& FaultHook() {
    static std::function<WriteFault(const QString&)> hook;
    return hook;
}

// A new file beside `path` named like it with a random suffix; kNoFile when none can be made.
FileHandle CreateTemporary(const QString& path, QString* temporary) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = path + u'.';
        for (int i = 0; i < 6; ++i) {
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(36)]);
        }
        *temporary = name;
        bool exists = false;
        const FileHandle file = platform::CreateNewFile(name, &exists);
        if (file != kNoFile || !exists) return file;
    }
    return kNoFile;
}

// Writes every byte, checking each write; `accepted` bytes at most (a fault of the test seam).
bool WriteAll(FileHandle file, std::span<const std::uint8_t> bytes, std::int64_t accepted) {
    std::size_t limit = bytes.size();
    if (accepted >= 0) limit = std::min(limit, static_cast<std::size_t>(accepted));
    const char* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t done = 0;
    while (done < limit) {
        const long long written = platform::WriteToFile(file, data + done, limit - done);
        if (written <= 0) return false;  // a full disk, a write error
        done += static_cast<std::size_t>(written);
    }
    return done == bytes.size();  // a fault stopped short of the end
}

}  // namespace

bool WriteFileAtomically(const QString& path, std::span<const std::uint8_t> bytes,
                         Durability durability, Links links) {
    const WriteFault fault = FaultHook() ? FaultHook()(path) : WriteFault{};
    // A link of the user's own stays a link: the file it leads to is replaced, from beside it.
    // Any other link is replaced by the file, and so is every link, pipe or other special file
    // where the program's own files are written. A file the user may not write stays as it is.
    QString target;
    if (platform::ReplaceableByFile(path) &&
        (links == Links::Replace || !platform::IsSymbolicLink(path))) {
        target = path;
    } else if (!platform::ResolveWriteTarget(path, &target)) {
        return false;
    }
    QString temporary;
    const FileHandle file = CreateTemporary(target, &temporary);
    if (file == kNoFile) return false;
    if (!platform::ReplaceableByFile(target)) platform::CopyPermissions(file, target);

    bool whole = WriteAll(file, bytes, fault.bytesAccepted);
    whole = whole && ToDisk(file, durability);
    if (fault.flushFails) whole = false;
    whole =
        platform::CloseFile(file) && whole;  // some file systems report a failed write only here
    if (!whole || !platform::RenameOver(temporary, target)) {
        platform::RemoveFile(temporary);
        return false;
    }
    return true;
}

bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                         Durability durability, Links links) {
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    if (!write(buffer)) return false;
    buffer.close();
    return WriteFileAtomically(path,
                               {reinterpret_cast<const std::uint8_t*>(content.constData()),
                                static_cast<std::size_t>(content.size())},
                               durability, links);
}

bool WriteNewFile(const QString& path, std::span<const std::uint8_t> bytes, Durability durability) {
    const WriteFault fault = FaultHook() ? FaultHook()(path) : WriteFault{};
    // What stands at the path (a file staged before, a leftover, a link) goes first. The create is
    // tried before the removal: a removal of nothing still waits for the folder's lock, which the
    // threads of a batch filling one folder would otherwise take in turn for every file.
    bool exists = false;
    FileHandle file = platform::CreateNewFile(path, &exists);
    if (file == kNoFile && exists) {
        platform::RemoveFile(path);
        file = platform::CreateNewFile(path, &exists);
    }
    if (file == kNoFile) return false;
    bool whole = WriteAll(file, bytes, fault.bytesAccepted);
    whole = whole && ToDisk(file, durability);
    if (fault.flushFails) whole = false;
    whole = platform::CloseFile(file) && whole;
    if (!whole) platform::RemoveFile(path);
    return whole;
}

bool FillEmptyFile(const QString& path, std::span<const std::uint8_t> bytes) {
    const WriteFault fault = FaultHook() ? FaultHook()(path) : WriteFault{};
    const FileHandle file = platform::OpenEmptyFile(path);
    if (file == kNoFile) return false;
    bool whole = WriteAll(file, bytes, fault.bytesAccepted) && platform::SyncFile(file);
    if (fault.flushFails) whole = false;
    if (!whole) platform::EmptyFile(file);
    return platform::CloseFile(file) && whole;
}

NewFileWriter::NewFileWriter(QString path, Durability durability)
    : path_(std::move(path)), durability_(durability) {
    const WriteFault fault = FaultHook() ? FaultHook()(path_) : WriteFault{};
    accepted_ = fault.bytesAccepted;
    flushFails_ = fault.flushFails;
}

NewFileWriter::~NewFileWriter() {
    Discard();
}

bool NewFileWriter::Write(std::span<const std::uint8_t> bytes) {
    if (closed_) return false;
    if (file_ == kNoFile) {
        file_ = CreateTemporary(path_, &temporary_);
        if (file_ == kNoFile) {
            closed_ = true;
            return false;
        }
    }
    std::int64_t allowed = -1;
    if (accepted_ >= 0) {
        allowed = accepted_;
        accepted_ -= std::min<std::int64_t>(accepted_, static_cast<std::int64_t>(bytes.size()));
    }
    if (!WriteAll(file_, bytes, allowed)) {
        Discard();
        closed_ = true;
        return false;
    }
    return true;
}

NewFileWriter::Result NewFileWriter::Finish() {
    if (!Write({})) return Result::Failed;  // an empty file is made here
    bool whole = ToDisk(file_, durability_);
    if (flushFails_) whole = false;
    whole = platform::CloseFile(file_) && whole;  // some file systems report a failed write here
    file_ = kNoFile;
    bool taken = false;
    if (!whole || !platform::RenameToNewName(temporary_, path_, &taken)) {
        Discard();
        closed_ = true;
        return taken ? Result::Taken : Result::Failed;
    }
    temporary_.clear();
    closed_ = true;
    return Result::Written;
}

void NewFileWriter::Discard() {
    if (file_ != kNoFile) platform::CloseFile(file_);
    file_ = kNoFile;
    if (!temporary_.isEmpty()) platform::RemoveFile(temporary_);
    temporary_.clear();
}

ScopedWriteFault::ScopedWriteFault(std::function<WriteFault(const QString& path)> fault) {
    FaultHook() = std::move(fault);
}

ScopedWriteFault::~ScopedWriteFault() {
    FaultHook() = nullptr;
}

}  // namespace maplens
