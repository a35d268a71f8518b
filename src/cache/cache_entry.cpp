/*
 * Builds a map's entry in a flat cache folder so that a fill broken off halfway can be told from a
 * finished one. Files are first written under staged names, then renamed to their final names, the
 * screenshots before the summary. While a staged summary exists the entry reads as unfinished, so
 * removals and moves are ordered to keep it until last. Stage comes before Commit, which passes
 * through CommitEntries, and an entry that cannot be completed is taken back by Discard. Which
 * files belong to a map is decided from their names alone.
 */
#include "cache/cache_entry.h"

#include <QDir>
#include <QFileInfo>
#include <QStringView>
#include <filesystem>

#include "cache/cache_names.h"
#include "platform/entry_lock.h"
#include "platform/files.h"

namespace maplens {
namespace {

// The whole-or-nothing writer names its temporary file like the target, a dot and six letters or
// digits.
constexpr qsizetype kTemporarySuffixLength = 7;

bool SameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// ASCII digits only: QChar::isDigit would also take the digits of other scripts. Empty text is no
// number.
bool IsDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

// `rest` (what follows the map name) is "_N" and `extension`, N one or more digits.
bool IsNumbered(QStringView rest, QStringView extension) {
    // At least one character must stand between the underscore and the extension: "_.dds" has 5
    // characters, 4 + 1, and is turned down, while "_12.dds" has 7 and leaves the 2 characters
    // "12" as the number.
    if (!rest.startsWith(u'_') || rest.size() <= extension.size() + 1) return false;
    const QStringView number = rest.mid(1, rest.size() - extension.size() - 1);
    return IsDigits(number) && SameName(rest.right(extension.size()), extension);
}

// `rest` is a file name the fill writes less the map name: a summary, a screenshot, a raw dump or
// a bitmap.
bool IsWrittenByFill(QStringView rest) {
    return SameName(rest, u".inf") || IsNumbered(rest, u".dds") || IsNumbered(rest, u".bmp") ||
           IsNumbered(rest, u".upt");
}

// `rest` is a name followed by the writer's temporary suffix; `base` receives the name.
bool IsTemporary(QStringView rest, QStringView* base) {
    // Something must be left before the suffix. For ".inf.Ab3xYz", 11 characters, the dot is at 11
    // - 7 = 4 and `base` becomes ".inf"; `base` is not touched when the answer is false.
    if (rest.size() <= kTemporarySuffixLength) return false;
    const qsizetype dot = rest.size() - kTemporarySuffixLength;
    if (rest[dot] != u'.') return false;
    for (const QChar c : rest.mid(dot + 1)) {
        const bool letterOrDigit =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!letterOrDigit) return false;
    }
    *base = rest.left(dot);
    return true;
}

// Not the same test as EntryFileKind::Screenshot: the pattern has room for one character after the
// underscore, so "_10.dds" is a Screenshot but no member of the set. The removals below therefore
// ask both.
bool IsSetMember(const QString& mapName, const QString& fileName) {
    return MatchesPattern(ScreenshotSetPattern(mapName), fileName);
}

std::function<bool(CommitFlush, const QStringList&)>& FlushFaultHook() {
    static std::function<bool(CommitFlush, const QStringList&)> hook;
    return hook;
}

// A flush of a commit; false when it failed (or the test seam made it fail).
bool Flush(CommitFlush flush, const QString& folder, const QStringList& paths = {}) {
    // The real flush runs even when the hook reports a fault, so a test changes the result and not
    // the work done.
    const bool fault = FlushFaultHook() && FlushFaultHook()(flush, paths);
    const bool flushed = flush == CommitFlush::StagedFiles ? platform::SyncFiles(folder, paths)
                                                           : platform::SyncFolder(folder);
    return flushed && !fault;
}

}  // namespace

QString StagedFileName(const QString& name) {
    return name + QLatin1String(kStagedSuffix);
}

// The whole remainder after the map name has to fit, which keeps maps with a common beginning
// apart: for map "Foo", "foo_3.dds" is a Screenshot and "Foo.inf.Ab3xYz" a Leftover, but
// "Foo2.inf" leaves "2.inf" and is None.
EntryFileKind ClassifyEntryFile(const QString& mapName, const QString& fileName) {
    if (fileName.size() <= mapName.size() || !fileName.startsWith(mapName, Qt::CaseInsensitive)) {
        return EntryFileKind::None;
    }
    const QStringView rest = QStringView(fileName).mid(mapName.size());
    if (SameName(rest, u".inf")) return EntryFileKind::Summary;
    if (IsNumbered(rest, u".dds")) return EntryFileKind::Screenshot;

    const QLatin1StringView stagedSuffix(kStagedSuffix);
    if (rest.size() > stagedSuffix.size() &&
        rest.right(stagedSuffix.size()).compare(stagedSuffix, Qt::CaseInsensitive) == 0) {
        const QStringView base = rest.left(rest.size() - stagedSuffix.size());
        if (SameName(base, u".inf") || IsNumbered(base, u".dds")) return EntryFileKind::Staged;
    }
    if (IsNumbered(rest, u".bmp") || IsNumbered(rest, u".upt")) return EntryFileKind::Leftover;
    QStringView base;
    if (IsTemporary(rest, &base) && IsWrittenByFill(base)) return EntryFileKind::Leftover;
    return EntryFileKind::None;
}

// Existence alone counts, not content, so the empty file of MarkEntryUnfinished serves as well as
// a summary waiting for its move.
bool EntryUnfinished(const CacheFolder& folder, const QString& mapName) {
    return QFileInfo::exists(
        QDir(folder.path()).filePath(StagedFileName(SummaryFileName(mapName))));
}

bool EntryOlderThanPackage(const QString& summaryPath, const QString& packagePath) {
    namespace fs = std::filesystem;
    std::error_code summaryError, packageError;
    const fs::file_time_type summaryTime =
        fs::last_write_time(platform::ToFileSystemPath(summaryPath), summaryError);
    const fs::file_time_type packageTime =
        fs::last_write_time(platform::ToFileSystemPath(packagePath), packageError);
    // Equal times count as up to date. When either time cannot be read the answer is false, so an
    // entry is not given up because its package is out of reach.
    return !summaryError && !packageError && packageTime > summaryTime;
}

bool EntryInPlace(const CacheFolder& folder, const QString& mapName, const QString& packagePath,
                  bool asSpelled) {
    const QString name = SummaryFileName(mapName);
    const QString summary = asSpelled ? folder.FindAsSpelled(name) : folder.FindExisting(name);
    // A summary in its final place is not enough: a refill or MarkEntryUnfinished can put a staged
    // one beside it, and that one decides.
    return !summary.isEmpty() && !EntryUnfinished(folder, mapName) &&
           !EntryOlderThanPackage(summary, packagePath);
}

EntryFillLock::EntryFillLock(const CacheFolder& folder, const QString& mapName)
    : lock_(std::make_unique<platform::EntryLock>(LockFile(folder), mapName)) {}

// Defined here, where platform::EntryLock is a complete type, as unique_ptr needs to delete it.
EntryFillLock::~EntryFillLock() = default;

bool EntryFillLock::Held() const {
    return lock_->Held();
}

bool EntryFillLock::Refused() const {
    return lock_->Refused();
}

QString EntryFillLock::Problem() const {
    return lock_->Problem();
}

// The lock file lies beside the folder, not in it: "/data/cache" gives "/data/cache.lock", which
// survives the deletion of every file in the folder. Resolving links makes different paths to one
// folder share one lock. A folder that does not exist has no canonical path and falls back to its
// absolute one, where cleanPath drops a trailing slash that would put ".lock" inside.
QString EntryFillLock::LockFile(const CacheFolder& folder) {
    const QFileInfo info(folder.path());
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) path = QDir::cleanPath(info.absoluteFilePath());
    return path + QLatin1String(".lock");
}

bool MarkEntryUnfinished(const CacheFolder& folder, const QString& mapName) {
    return WriteNewFile(QDir(folder.path()).filePath(StagedFileName(SummaryFileName(mapName))), {},
                        Durability::Transient);
}

CacheEntryWriter::CacheEntryWriter(CacheFolder folder, QString mapName, Durability durability)
    : folder_(std::move(folder)), mapName_(std::move(mapName)), durability_(durability) {}

QString CacheEntryWriter::SummaryName() const {
    return SummaryFileName(mapName_);
}

void CacheEntryWriter::RemoveEarlierFill() const {
    QStringList links;
    const QStringList names = platform::RegularFileNames(folder_.path(), &links);
    RemoveLinks(links);
    RemoveEarlierFill(names);
}

void CacheEntryWriter::RemoveLinks(const QStringList& linkNames) const {
    const QDir folder(folder_.path());
    for (const QString& name : linkNames) {
        // A link under one of the entry's names is removed whatever its kind, set members
        // included.
        if (ClassifyEntryFile(mapName_, name) != EntryFileKind::None ||
            IsSetMember(mapName_, name)) {
            platform::RemoveFile(folder.filePath(name));
        }
    }
}

void CacheEntryWriter::RemoveEarlierFill(const QStringList& folderNames) const {
    // The files that count for the entry go first and the staged summary file last, so that
    // whatever a kill leaves of this removal is still seen as unfinished.
    const QDir folder(folder_.path());
    const QString stagedSummary = StagedFileName(SummaryName());
    QStringList later, last;
    for (const QString& name : folderNames) {
        const EntryFileKind kind = ClassifyEntryFile(mapName_, name);
        // Screenshots numbered 10 or above fall outside the set and match no branch here, so they
        // stay; Place replaces those that the new fill writes again.
        if (kind == EntryFileKind::Summary || IsSetMember(mapName_, name)) {
            platform::RemoveFile(folder.filePath(name));
        } else if (kind == EntryFileKind::Staged && SameName(name, stagedSummary)) {
            last.append(name);
        } else if (kind == EntryFileKind::Staged || kind == EntryFileKind::Leftover) {
            later.append(name);
        }
    }
    for (const QString& name : later + last) platform::RemoveFile(folder.filePath(name));
}

// Keeps the summary and the screenshots. The staged summary goes too, and with it the unfinished
// mark, so this suits only an entry whose placed files are whole.
void CacheEntryWriter::RemoveLeftovers(const QStringList& folderNames) const {
    const QDir folder(folder_.path());
    for (const QString& name : folderNames) {
        const EntryFileKind kind = ClassifyEntryFile(mapName_, name);
        if (kind == EntryFileKind::Staged || kind == EntryFileKind::Leftover) {
            platform::RemoveFile(folder.filePath(name));
        }
    }
}

QString CacheEntryWriter::StagedPath(const QString& name) const {
    return QDir(folder_.path()).filePath(StagedFileName(name));
}

bool CacheEntryWriter::Stage(const QString& name, std::span<const std::uint8_t> bytes,
                             Durability durability) {
    if (!WriteNewFile(StagedPath(name), bytes, durability)) {
        // staged_ holds just the names whose latest write succeeded, so a commit does not move a
        // file that failed on its second writing.
        staged_.removeAll(name);
        return false;
    }
    // A name staged twice is listed once: a second move would find its staged file already gone.
    if (!staged_.contains(name)) staged_.append(name);
    return true;
}

QStringList CacheEntryWriter::StagedPaths() const {
    QStringList paths;
    for (const QString& name : staged_) paths.append(StagedPath(name));
    return paths;
}

bool CacheEntryWriter::Place(const QString& name, QStringList* failed) {
    // The fill removed the summary file and the screenshot set in any case; a screenshot numbered
    // 10 or above may still be there in another case, and the new file takes its place.
    QString target = QDir(folder_.path()).filePath(name);
    QStringList others;
    const bool variantsPossible = name != SummaryName() && !IsSetMember(mapName_, name);
    if (variantsPossible) target = folder_.WriteTarget(name, &others);
    if (!platform::RenameOver(StagedPath(name), target)) {
        // The name stays in staged_, so Discard still deletes the staged file.
        failed->append(name);
        return false;
    }
    // Case variants go only after the move succeeded; a failed move leaves them as they were.
    for (const QString& other : others) platform::RemoveFile(other);
    staged_.removeAll(name);
    // The target may be spelled in another case than `name`; Discard needs the name as it is on
    // the disk.
    placed_.append(QFileInfo(target).fileName());
    return true;
}

bool CacheEntryWriter::PlaceScreenshots(QStringList* failed) {
    // Walks a copy because Place takes names out of staged_. The first failure ends the loop, so
    // `failed` gets that one name and the later files stay staged.
    for (const QString& name : QStringList(staged_)) {
        if (name != SummaryName() && !Place(name, failed)) return false;
    }
    return true;
}

bool CacheEntryWriter::PlaceSummary(QStringList* failed) {
    // An entry without a staged summary cannot be completed; its name is reported, and
    // CommitEntries then discards the screenshots already moved.
    if (!staged_.contains(SummaryName())) {
        failed->append(SummaryName());
        return false;
    }
    return Place(SummaryName(), failed);
}

bool CacheEntryWriter::Commit(QStringList* failed) {
    const std::vector<QStringList> result = CommitEntries({this});
    if (failed != nullptr) *failed = result.front();
    return result.front().isEmpty();
}

// Takes back what was moved as well as what is still staged; earlier files that a move replaced do
// not return. placed_ keeps its names after a successful Commit, so a call then would delete the
// finished entry.
void CacheEntryWriter::Discard() {
    const QDir folder(folder_.path());
    for (const QString& name : placed_) platform::RemoveFile(folder.filePath(name));
    placed_.clear();
    // The staged summary file last: until it goes, what is left reads as unfinished.
    QStringList staged = staged_;
    if (staged.removeAll(SummaryName()) > 0) staged.append(SummaryName());
    for (const QString& name : staged) platform::RemoveFile(StagedPath(name));
    staged_.clear();
}

// Commits several entries with shared flushes, their number not growing with the entries. All must
// lie in one folder, since only the first one's is flushed. The result has one list of failed
// names for each entry, in the same order. A failed move stops its own entry only: with two
// entries, the second can be discarded while the first is completed. A failed flush stops all that
// are still going.
std::vector<QStringList> CommitEntries(const std::vector<CacheEntryWriter*>& entries) {
    std::vector<QStringList> failed(entries.size());
    if (entries.empty()) return failed;
    const QString folder = entries.front()->Folder().path();

    // Every staged file and its name on the disk before the first move: the staged summary files
    // mark the entries unfinished until their own moves.
    QStringList unflushed;
    bool flushedEach = false;
    for (const CacheEntryWriter* entry : entries) {
        if (entry->StagedDurability() == Durability::Flushed) {
            flushedEach = true;
        } else {
            unflushed += entry->StagedPaths();
        }
    }
    // A mixed batch needs both flushes, and a kind that no entry has is skipped. If either fails,
    // no file is moved.
    const bool onDisk =
        (unflushed.isEmpty() || Flush(CommitFlush::StagedFiles, folder, unflushed)) &&
        (!flushedEach || Flush(CommitFlush::FolderNames, folder));

    std::vector<bool> going(entries.size(), onDisk);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!going[i]) {
            failed[i] = entries[i]->StagedNames();
        } else {
            going[i] = entries[i]->PlaceScreenshots(&failed[i]);
        }
    }
    // The screenshots' moves on the disk before any summary file's.
    if (!Flush(CommitFlush::FolderNames, folder)) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The screenshots have left staged_ by now, so what is reported here is what still
            // waits, the summary.
            if (going[i]) failed[i] = entries[i]->StagedNames();
            going[i] = false;
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (going[i]) going[i] = entries[i]->PlaceSummary(&failed[i]);
        // Reached by entries stopped at any earlier step as well as by those whose summary just
        // failed to move, so the screenshots of a broken entry do not stay behind.
        if (!going[i]) entries[i]->Discard();
    }
    return failed;
}

ScopedFlushFault::ScopedFlushFault(
    std::function<bool(CommitFlush flush, const QStringList& paths)> fault) {
    FlushFaultHook() = std::move(fault);
}

ScopedFlushFault::~ScopedFlushFault() {
    // Clears the hook instead of restoring an earlier one, so scopes must not be nested: the end
    // of the inner one would switch off the outer one too.
    FlushFaultHook() = nullptr;
}

}  // namespace maplens
