/*
 * Installs files into a game's folders in two steps, so that a caller can look at the plan before
 * anything is written. Plan gives each source a state from its name, the folder for its kind and
 * the file the game already has. Install turns states into outcomes and copies the New files, or
 * none of them if any file conflicts. Copy writes a temporary file beside the destination, flushes
 * it and renames it to a name that must still be free, since the game's folders may have changed
 * after planning. The installer remembers in cleaned_ which folders it has cleared of old
 * temporaries.
 */
#include "install/game_install.h"

#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <array>
#include <chrono>
#include <set>
#include <utility>

#include "platform/files.h"

namespace maplens {
namespace {

// TemporaryName builds names from these and IsTemporaryName knows them again; after a change to
// either, leftovers under the old pattern are no longer recognised.
constexpr std::string_view kTemporaryPrefix = ".maplens-install-";
constexpr std::string_view kTemporarySuffix = ".part";
// A temporary file untouched this long is a killed install's: one still being written is
// written to far more often.
constexpr auto kStaleTemporary = std::chrono::hours(1);
// The longest name most file systems take.
constexpr std::size_t kMaxNameBytes = 255;
// The copy goes through a buffer of this size.
constexpr std::size_t kCopyChunk = 1 << 20;

// The usual folders of files that are no packages, by extension (lower case): the packages'
// own come from the game's paths.
struct UsualFolder {
    std::string_view extension;
    std::string_view folder;
};
// FolderFor turns to this table after the game's own paths have given no folder.
constexpr UsualFolder kOtherFiles[] = {
    {".int", "System"},  // a package's texts, in English
    {".ucl", "System"},  // what a package offers the game's menus
    {".ogg", "Music"},   // music streamed from its own file
};

// Names Windows keeps for devices, with any extension.
constexpr std::string_view kDeviceNames[] = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

// A path made from char8_t is read as UTF-8 on every platform; made from plain char, Windows would
// read it in the active code page.
std::filesystem::path TextPath(std::string_view text) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

QString Q(const std::filesystem::path& path) {
    return platform::FromFileSystemPath(path);
}

// Takes the sequence length from the lead byte's top bits, then checks that the right number of
// continuation bytes follows. For C3 A9, C3 >> 5 is 6, so the length is 2, and A9 & C0 is 80, as
// it must be.
bool ValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30 ? 4
                                                       : 0;
        // Length 0 means a stray continuation byte or a lead of F8 and above. Leads C0 and C1
        // could do no more than spell ASCII in two bytes. The last test catches a sequence cut off
        // by the end and keeps the loop below inside the text.
        if (length == 0 || (length == 2 && lead < 0xC2) || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Cuts at the first dot, unlike PackageName: "nul.tar.gz" gives "nul", the part that matters for
// device names.
std::string_view Stem(std::string_view name) {
    const std::size_t dot = name.find('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// The package name a file name stands for: the name less its last extension.
std::string_view PackageName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// Reads until `count` bytes are read or the file ends: the number read, -1 on a failure.
long long ReadFull(platform::FileHandle file, char* data, std::size_t count) {
    // One read may return less than was asked for. Looping until the buffer is full lets SameBytes
    // compare equal-sized pieces and take a short one as the end of the file.
    std::size_t done = 0;
    while (done < count) {
        const long long got = platform::ReadFromFile(file, data + done, count - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

// True when the source holds the same bytes as the file `installed`; false also when either
// cannot be read.
bool SameBytes(const InstallSource& source, const std::filesystem::path& installed) {
    const platform::FileHandle theirs = platform::OpenRegularFileForReading(Q(installed));
    if (theirs == platform::kNoFile) return false;
    platform::FileHandle mine = platform::kNoFile;
    if (!source.bytes) mine = platform::OpenRegularFileForReading(Q(source.file));
    bool same = source.bytes || mine != platform::kNoFile;
    std::vector<char> ours(kCopyChunk), other(kCopyChunk);
    std::size_t done = 0;
    while (same) {
        const long long got = ReadFull(theirs, other.data(), other.size());
        long long expected;
        if (source.bytes) {
            // The subtraction cannot wrap: `done` grows by `got`, and the loop goes on only while
            // `got` equalled the bytes left to compare.
            expected = static_cast<long long>(
                std::min<std::size_t>(kCopyChunk, source.bytes->size() - done));
            std::copy_n(source.bytes->begin() + static_cast<std::ptrdiff_t>(done), expected,
                        ours.begin());
        } else {
            expected = ReadFull(mine, ours.data(), ours.size());
        }
        // The order matters: a failed read gives -1, which must be ruled out before `got` serves
        // as a length, even when both reads fail. Files of different length part here, at the
        // first piece where one is shorter.
        same = got >= 0 && got == expected &&
               std::equal(ours.begin(), ours.begin() + got, other.begin());
        done += static_cast<std::size_t>(std::max<long long>(got, 0));
        // Files of exactly one chunk take a second round, in which both sides give 0 bytes and
        // `same` stays true.
        if (got < static_cast<long long>(kCopyChunk)) break;  // both ended here
    }
    if (mine != platform::kNoFile) platform::CloseFile(mine);
    platform::CloseFile(theirs);
    return same;
}

// A temporary file's name: the prefix, eight random letters or digits, the suffix.
std::string TemporaryName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name(kTemporaryPrefix);
    for (int i = 0; i < 8; ++i) name += kLetters[QRandomGenerator::global()->bounded(36)];
    name += kTemporarySuffix;
    return name;
}

// The strict comparison asks for at least one character between prefix and suffix. The middle is
// not checked for being eight letters or digits.
bool IsTemporaryName(std::string_view name) {
    return name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() &&
           name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix);
}

// Deletes the temporary files that killed installs left in `folder`: the user's own regular files
// of our temporary name that have not been written to for an hour.
void RemoveStaleTemporaries(const std::filesystem::path& folder) {
    const QString local = Q(folder);
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const QString& name : platform::RegularFileNames(local)) {
        const std::string text = name.toStdString();
        if (!IsTemporaryName(text)) continue;
        const std::filesystem::path file = folder / TextPath(text);
        std::error_code ec;
        const auto time = std::filesystem::last_write_time(file, ec);
        // In doubt the file stays: when its time cannot be read, when it is too recent, or when
        // its time lies in the future, which makes the difference negative.
        if (ec || now - time < kStaleTemporary || !platform::OwnedByUser(file)) continue;
        platform::RemoveFile(Q(file));
    }
}

// Writes every byte of `data`; false on any failure.
bool WriteAll(platform::FileHandle file, const char* data, std::size_t count) {
    while (count > 0) {
        const long long written = platform::WriteToFile(file, data, count);
        // Zero counts as a failure too; otherwise a file that takes no more bytes would keep this
        // loop running forever.
        if (written <= 0) return false;
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies the source's bytes into the open file; false, with `why` set, on any failure.
bool CopyBytes(const InstallSource& source, platform::FileHandle out, std::string* why) {
    // On failure `out` may hold part of the data and is still open; Copy closes and deletes it.
    // `why` must not be null, as it is written without a check.
    if (source.bytes) {
        if (WriteAll(out, reinterpret_cast<const char*>(source.bytes->data()),
                     source.bytes->size())) {
            return true;
        }
        *why = "it could not be written (is the disk full or read-only?)";
        return false;
    }
    const platform::FileHandle in = platform::OpenRegularFileForReading(Q(source.file));
    if (in == platform::kNoFile) {
        *why = "its source is no regular file that can be read";
        return false;
    }
    std::vector<char> buffer(kCopyChunk);
    bool copied = true;
    while (true) {
        // A short read does no harm here, because just the bytes received are written; 0 marks the
        // end.
        const long long got = platform::ReadFromFile(in, buffer.data(), buffer.size());
        if (got < 0) {
            *why = "its source could not be read";
            copied = false;
            break;
        }
        if (got == 0) break;
        if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(got))) {
            *why = "it could not be written (is the disk full or read-only?)";
            copied = false;
            break;
        }
    }
    platform::CloseFile(in);
    return copied;
}

}  // namespace

// Keeps the path alone and reads nothing yet, so the file must still be there when it is compared
// or copied. The unset `bytes` is what marks a source as a file.
InstallSource InstallSource::FromFile(std::string name, std::filesystem::path file,
                                      std::optional<PackageGuid> guid) {
    InstallSource source;
    source.name = std::move(name);
    source.file = std::move(file);
    source.guid = guid;
    return source;
}

InstallSource InstallSource::FromBytes(std::string name, std::vector<std::uint8_t> bytes,
                                       std::optional<PackageGuid> guid) {
    InstallSource source;
    source.name = std::move(name);
    // The pointer is set even for an empty vector, so an empty file given as bytes is not mistaken
    // for a source on disk. Copies of the source share this one read-only buffer.
    source.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    source.guid = guid;
    return source;
}

const char* InstallStateName(InstallState state) {
    switch (state) {
        case InstallState::New:
            return "new";
        case InstallState::Installed:
            return "installed";
        case InstallState::Conflict:
            return "conflict";
        case InstallState::Skipped:
            return "skipped";
        case InstallState::Refused:
            return "refused";
    }
    return "";
}

const char* InstallOutcomeName(InstallOutcome outcome) {
    switch (outcome) {
        case InstallOutcome::Copied:
            return "copied";
        case InstallOutcome::AlreadyInstalled:
            return "installed";
        case InstallOutcome::Skipped:
            return "skipped";
        case InstallOutcome::Refused:
            return "refused";
        case InstallOutcome::Conflict:
            return "conflict";
        case InstallOutcome::Failed:
            return "failed";
        case InstallOutcome::NotCopied:
            return "not-copied";
    }
    return "";
}

// Skipped and Refused files do not hold up the others, and an empty plan is not blocked.
bool InstallPlan::Blocked() const {
    return std::any_of(files.begin(), files.end(), [](const PlannedFile& file) {
        return file.state == InstallState::Conflict;
    });
}

// Skipping a file in conflict is how a caller lets the rest of the plan go ahead. An index past
// the end is ignored.
void InstallPlan::Skip(std::size_t index, std::string reason) {
    if (index >= files.size()) return;
    files[index].state = InstallState::Skipped;
    files[index].reason = std::move(reason);
}

bool IsPlainFileName(std::string_view name) {
    // The limit counts bytes, not characters. "." and ".." name folders and would lead out of the
    // one chosen.
    if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Without the cast, a signed char would make the bytes of non-ASCII letters negative and
        // thus less than 0x20, and names with accents would be refused.
        if (byte < 0x20 || byte == 0x7F) return false;
        // Separators of both Windows and Unix are turned away on every platform, so a name that
        // passes stays a single path component.
        if (std::string_view("/\\:<>\"|?*").find(c) != std::string_view::npos) return false;
    }
    // Windows drops dots and spaces at the end, so "Map.unr." would land on "Map.unr", past the
    // check for an existing file.
    if (name.back() == '.' || name.back() == ' ' || name.front() == ' ') return false;
    // Devices are matched without their extension and in any letter case: "NUL.unr" is refused as
    // "nul".
    const std::string stem = FoldCase(Stem(name));
    for (const std::string_view device : kDeviceNames) {
        if (stem == device) return false;
    }
    return ValidUtf8(name);
}

GameInstaller::GameInstaller(std::filesystem::path systemFolder) : game_(std::move(systemFolder)) {}

std::optional<std::filesystem::path> GameInstaller::FolderFor(std::string_view name) const {
    if (std::optional<std::filesystem::path> folder = game_.FolderForFile(name)) return folder;
    const std::string folded = FoldCase(name);
    for (const UsualFolder& usual : kOtherFiles) {
        // The name must be longer than the extension, so a bare ".int" finds no folder, while
        // "CTF-Face.INT" goes to "System".
        if (folded.size() > usual.extension.size() && folded.ends_with(usual.extension)) {
            const std::filesystem::path root = game_.systemFolder().parent_path();
            const std::optional<std::filesystem::path> found =
                FindFileCaseBlind(root, usual.folder);
            // A folder already there keeps its own spelling, so that "music" does not get a second
            // "Music" beside it where case counts. Otherwise the path may not exist yet, and Copy
            // creates it.
            return found ? *found : root / TextPath(usual.folder);
        }
    }
    return std::nullopt;
}

InstallPlan GameInstaller::Plan(std::vector<InstallSource> sources) {
    game_.Revalidate();
    InstallPlan plan;
    std::set<std::string> names;
    for (InstallSource& source : sources) {
        // Taken before the source is moved into PlanFile, after which its name can no longer be
        // relied on.
        const std::string folded = FoldCase(source.name);
        PlannedFile file = PlanFile(std::move(source));
        // The first source of a name keeps its state and later ones are skipped, also when they
        // differ just in case, such as "A.unr" and "a.unr". Refused files leave the name
        // unclaimed. A later duplicate that would conflict becomes Skipped and so does not block
        // the plan.
        if (file.state != InstallState::Refused && !names.insert(folded).second) {
            file.state = InstallState::Skipped;
            file.reason = "it is given twice";
        }
        plan.files.push_back(std::move(file));
    }
    return plan;
}

// Looks at the disk but writes nothing. The checks run from the name to the folder to the existing
// file, and the first that settles the state returns.
PlannedFile GameInstaller::PlanFile(InstallSource source) {
    PlannedFile file;
    file.source = std::move(source);
    const std::string& name = file.source.name;
    // This has to come first, because the name is joined to a folder further down.
    if (!IsPlainFileName(name)) {
        file.state = InstallState::Refused;
        file.reason = "its name is no plain file name";
        return file;
    }
    const std::optional<std::filesystem::path> folder = FolderFor(name);
    if (!folder) {
        file.state = InstallState::Refused;
        file.reason = "no folder of the game takes files of its kind";
        return file;
    }
    // The file the game already has of this name: for a package, the one the game loads by the
    // name, wherever its paths find it; else the same name in the folder, in any letter case.
    std::optional<std::filesystem::path> installed;
    if (file.source.guid) installed = game_.FindPackage(PackageName(name));
    if (!installed) installed = FindFileCaseBlind(*folder, name);
    if (!installed) {
        file.state = InstallState::New;
        // A new file keeps the letter case of the source's name.
        file.destination = *folder / TextPath(name);
        return file;
    }
    // From here on the destination names the file already there, for the caller to report; Install
    // does not write to it.
    file.destination = *installed;
    if (file.source.guid) {
        PackageHeader header;
        std::string error;
        if (ReadPackageHeader(*installed, header, &error) && header.guid) {
            file.installedGuid = header.guid;
            // An equal GUID settles it for packages, and their bytes are not compared.
            if (*header.guid == *file.source.guid) {
                file.state = InstallState::Installed;
                return file;
            }
            file.state = InstallState::Conflict;
            file.reason = "the game has another version of it (GUID " + GuidText(*header.guid) +
                          ", this one " + GuidText(*file.source.guid) + ")";
            return file;
        }
        // What cannot be compared is treated as a conflict, neither taken for the same package nor
        // replaced. An empty `error` means that the header was read but holds no GUID.
        file.state = InstallState::Conflict;
        file.reason = "the game has a file of its name that is no package it can compare (" +
                      (error.empty() ? std::string("it has no GUID") : error) + ")";
        return file;
    }
    // Without a GUID the contents decide. A file that cannot be read counts as different and ends
    // as a conflict.
    if (SameBytes(file.source, *installed)) {
        file.state = InstallState::Installed;
        return file;
    }
    file.state = InstallState::Conflict;
    file.reason = "the game has another file of its name";
    return file;
}

// Gives one result for each planned file, in the plan's order. A copy that fails does not stop
// those after it or undo those before it.
std::vector<InstalledFile> GameInstaller::Install(const InstallPlan& plan) {
    std::vector<InstalledFile> results;
    // Settled before the first copy, so a conflict late in the list still keeps the earlier files
    // from being written.
    const bool blocked = plan.Blocked();
    std::vector<std::filesystem::path> written;
    for (const PlannedFile& file : plan.files) {
        InstalledFile result;
        result.name = file.source.name;
        result.destination = file.destination;
        result.reason = file.reason;
        switch (file.state) {
            case InstallState::Installed:
                result.outcome = InstallOutcome::AlreadyInstalled;
                break;
            case InstallState::Skipped:
                result.outcome = InstallOutcome::Skipped;
                break;
            case InstallState::Refused:
                result.outcome = InstallOutcome::Refused;
                break;
            case InstallState::Conflict:
                result.outcome = InstallOutcome::Conflict;
                break;
            case InstallState::New:
                if (blocked) {
                    result.outcome = InstallOutcome::NotCopied;
                    result.reason = "another file of the install conflicts with the game's";
                } else {
                    // Copy's answer replaces the whole result, including the name and destination
                    // filled in above.
                    result = Copy(file);
                    if (result.outcome == InstallOutcome::Copied)
                        written.push_back(file.destination.parent_path());
                }
                break;
        }
        results.push_back(std::move(result));
    }
    // The new names on the disk before the answer says they are there.
    std::sort(written.begin(), written.end());
    // unique removes neighbours alone, hence the sort before it; each folder is then flushed once,
    // however many files it received.
    written.erase(std::unique(written.begin(), written.end()), written.end());
    for (const std::filesystem::path& folder : written) platform::SyncFolder(Q(folder));
    return results;
}

InstalledFile GameInstaller::Copy(const PlannedFile& file) {
    InstalledFile result;
    result.name = file.source.name;
    result.destination = file.destination;
    const std::filesystem::path folder = file.destination.parent_path();
    std::error_code ec;
    // The error is not looked at here: if the folder is still missing, no temporary file can be
    // made in it, and that is reported below.
    std::filesystem::create_directories(folder, ec);
    // One sweep per folder is enough for this installer's lifetime, however many files go there.
    if (std::find(cleaned_.begin(), cleaned_.end(), folder) == cleaned_.end()) {
        RemoveStaleTemporaries(folder);
        cleaned_.push_back(folder);
    }

    QString temporary;
    platform::FileHandle out = platform::kNoFile;
    // The temporary lies in the destination's own folder, so the rename stays within one file
    // system. A name already taken leads to another try, up to 100; any other failure would repeat
    // itself and ends the loop.
    for (int attempt = 0; attempt < 100 && out == platform::kNoFile; ++attempt) {
        temporary = Q(folder / TextPath(TemporaryName()));
        bool exists = false;
        out = platform::CreateNewFile(temporary, &exists);
        if (out == platform::kNoFile && !exists) break;
    }
    if (out == platform::kNoFile) {
        result.outcome = InstallOutcome::Failed;
        result.reason = "no file can be made in " + PathText(folder);
        return result;
    }
    std::string why;
    bool whole = CopyBytes(file.source, out, &why);
    // The contents must reach the disk before the rename; after a crash the final name could
    // otherwise stand for an incomplete file.
    if (whole && !platform::SyncFile(out)) {
        whole = false;
        why = "it could not be flushed to the disk";
    }
    // CloseFile stands first in the condition so that the file is closed even after a failure,
    // while `whole` keeps the earlier reason from being overwritten.
    if (!platform::CloseFile(out) && whole) {
        whole = false;
        why = "it could not be written (is the disk full?)";
    }
    bool taken = false;
    // The plan found this name free, but that may have been a while ago. `taken` tells a file that
    // has appeared since from other failures of the rename.
    if (whole && !platform::RenameToNewName(temporary, Q(file.destination), &taken)) {
        whole = false;
        why = taken ? "a file of its name appeared in the game meanwhile, and is left as it is"
                    : "it could not be given its name";
    }
    if (!whole) {
        // The file is closed by now, which Windows generally requires before it can be deleted.
        platform::RemoveFile(temporary);
        result.outcome = taken ? InstallOutcome::Conflict : InstallOutcome::Failed;
        result.reason = why;
        return result;
    }
    result.outcome = InstallOutcome::Copied;
    return result;
}

}  // namespace maplens
