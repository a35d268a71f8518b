/*
 * Turns a map's import table into a list of packages and objects, then holds that list against the
 * export tables of the game's own packages. Listing groups the imports under the package at the
 * top of their outer chain; the check finds each package's file, gets its export index from a
 * cache and looks up every object in it. The index gives case-folded names and paths small
 * numbers, so a lookup is a short walk through hash tables. Indexes outlive a single check, and a
 * refresh reads nothing itself: it makes the next use of a file compare its size and time first.
 */
#include "package/map_requirements.h"

#include <algorithm>

#include "package/text_encoding.h"

namespace maplens {
namespace {

// Both constants are compared with folded text, so they must stay in lower case or nothing would
// match.
constexpr std::string_view kPackageClass = "package";
constexpr std::string_view kClassClass = "class";  // the class of an export that is a class

bool IsTopLevelPackage(const PackageTables& map, const ObjectImport& entry) {
    return entry.outer == 0 && FoldCase(map.names[entry.className]) == kPackageClass;
}

bool NameOrder(const NeededPackage& a, const NeededPackage& b) {
    const std::string foldedA = FoldCase(a.name);
    const std::string foldedB = FoldCase(b.name);
    return foldedA != foldedB ? foldedA < foldedB : a.name < b.name;
}

}  // namespace

// Works in two passes, because an object may stand in the import table before its package: the
// first pass numbers the packages, the second hangs objects on them.
std::vector<NeededPackage> ListNeededPackages(const PackageTables& map) {
    std::vector<NeededPackage> packages;
    std::unordered_map<std::string, std::size_t> byName;  // folded name -> package
    for (const ObjectImport& entry : map.imports) {
        if (!IsTopLevelPackage(map, entry)) continue;
        const std::string_view name = map.names[entry.objectName];
        // The first spelling met is kept; a later one that differs in case alone joins the same
        // package.
        if (byName.try_emplace(FoldCase(name), packages.size()).second) {
            packages.push_back({std::string(name), {}});
        }
    }

    std::vector<std::unordered_set<std::string>> seen(packages.size());
    std::vector<ObjectRef> chain;
    for (std::size_t i = 0; i < map.imports.size(); ++i) {
        if (IsTopLevelPackage(map, map.imports[i])) continue;
        // Up the outers to the top; the tables hold no loops and at most kMaxNesting levels.
        chain.clear();
        // Import i is written as reference -(i + 1), since 0 means no outer: import 2 is -3, and
        // below -(-3) - 1 gives 2 again.
        ObjectRef ref = -static_cast<ObjectRef>(i + 1);
        while (ref < 0) {
            chain.push_back(ref);
            ref = map.Outer(ref);
        }
        if (ref != 0) continue;  // inside an object of the map itself
        const ObjectImport& top = map.imports[std::size_t(-std::int64_t{chain.back()}) - 1];
        if (!IsTopLevelPackage(map, top)) continue;
        // Cannot throw: the first pass entered every top-level package.
        const std::size_t package = byName.at(FoldCase(map.names[top.objectName]));

        NeededObject object;
        object.className = std::string(map.names[map.imports[i].className]);
        object.foldedClass = FoldCase(object.className);
        object.path = std::string(map.names[top.objectName]);
        // The chain runs from the object upwards, so it is read backwards, leaving out the package
        // itself. For Pkg.Group.Wall the path gets all three names and `within` becomes {"group",
        // "wall"}.
        for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
            const std::string_view name = map.ObjectName(*it);
            object.path += '.';
            object.path += name;
            object.within.push_back(FoldCase(name));
        }
        // Imports that differ in case alone count as one object; the same path with another class
        // stays a separate one.
        if (seen[package].insert(object.foldedClass + ' ' + FoldCase(object.path)).second) {
            packages[package].objects.push_back(std::move(object));
        }
    }
    // Sorting has to come last, as `byName` and `seen` refer to packages by their position.
    std::sort(packages.begin(), packages.end(), NameOrder);
    return packages;
}

PackageExports::PackageExports(const PackageTables& tables) {
    // Maps each position in the name table to an id shared by all spellings: Wall, WALL, Floor get
    // 0, 0, 1.
    std::vector<std::uint32_t> nameIds(tables.names.size());
    for (std::size_t i = 0; i < tables.names.size(); ++i) {
        nameIds[i] =
            nameIds_
                .try_emplace(FoldCase(tables.names[i]), static_cast<std::uint32_t>(nameIds_.size()))
                .first->second;
    }
    // A package need not have this name in its table, yet exports without a class reference are
    // filed under it below.
    nameIds_.try_emplace(std::string(kClassClass), static_cast<std::uint32_t>(nameIds_.size()));

    // Each export's node, found once; the tables hold no loops and at most kMaxNesting levels,
    // so the recursion stays shallow.
    constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
    constexpr std::uint32_t kOutside = 0xFFFFFFFE;  // under an import: not this package's
    std::vector<std::uint32_t> nodeOf(tables.exports.size(), kUnknown);
    // The lambda is handed itself as `self` to recurse to the outer first; `nodeOf` keeps each
    // answer, so shared outers are resolved once.
    const auto node = [&](auto&& self, std::size_t index) -> std::uint32_t {
        if (nodeOf[index] != kUnknown) return nodeOf[index];
        const ObjectExport& entry = tables.exports[index];
        std::uint32_t parent = 0;
        if (entry.outer < 0) parent = kOutside;
        if (entry.outer > 0) parent = self(self, std::size_t(entry.outer) - 1);
        if (parent == kOutside) return nodeOf[index] = kOutside;
        // With name ids 5 for Group and 7 for Wall, Group has key 0 << 32 | 5 and becomes node 1,
        // then Wall has key 1 << 32 | 7 and becomes node 2. Numbering starts at 1 because 0 is the
        // package.
        const std::uint64_t key = std::uint64_t{parent} << 32 | nameIds[entry.objectName];
        return nodeOf[index] =
                   nodes_.try_emplace(key, static_cast<std::uint32_t>(nodes_.size() + 1))
                       .first->second;
    };
    for (std::size_t i = 0; i < tables.exports.size(); ++i) {
        const std::uint32_t exportNode = node(node, i);
        if (exportNode == kOutside) continue;
        const ObjectRef objectClass = tables.exports[i].objectClass;
        const std::uint32_t classId = objectClass == 0
                                          ? nameIds_.at(std::string(kClassClass))
                                          : NameId(FoldCase(tables.ObjectName(objectClass)));
        // Exports with equal paths share a node, and each of their classes gets its own entry
        // here.
        objects_.insert(std::uint64_t{exportNode} << 32 | classId);
    }
}

std::uint32_t PackageExports::NameId(std::string_view folded) const {
    const auto found = nameIds_.find(std::string(folded));
    return found == nameIds_.end() ? kNoName : found->second;
}

// Follows the path down from the package node and fails at the first unknown step. The class is
// compared for the last name alone, not for the groups on the way.
bool PackageExports::Has(const NeededObject& object) const {
    std::uint32_t node = 0;
    for (const std::string& name : object.within) {
        const std::uint32_t id = NameId(name);
        if (id == kNoName) return false;
        const auto found = nodes_.find(std::uint64_t{node} << 32 | id);
        if (found == nodes_.end()) return false;
        node = found->second;
    }
    const std::uint32_t classId = NameId(object.foldedClass);
    return classId != kNoName && objects_.count(std::uint64_t{node} << 32 | classId) != 0;
}

RequirementChecker::RequirementChecker(std::optional<std::filesystem::path> systemFolder) {
    // Without a folder `game_` stays empty, and each later step that needs the game is skipped.
    if (systemFolder) game_.emplace(std::move(*systemFolder));
}

bool RequirementChecker::Check(const std::filesystem::path& map, MapRequirements& requirements,
                               std::string* error) {
    PackageTables tables;
    if (!ReadPackageTables(map, tables, error)) {
        // Clears what an earlier map may have left in the caller's object.
        requirements = MapRequirements();
        return false;
    }
    requirements = Check(tables);
    return true;
}

MapRequirements RequirementChecker::Check(const PackageTables& map) {
    MapRequirements requirements;
    requirements.version = map.header.fileVersion;
    if (game_) requirements.gameVersion = game_->Version();
    // An unknown game version counts as not newer, and so do equal versions: map 128 against game
    // 127 is newer, 127 against 127 is not.
    requirements.newerThanGame =
        requirements.gameVersion && requirements.version > *requirements.gameVersion;
    bool complete = !requirements.newerThanGame;
    for (const NeededPackage& needed : ListNeededPackages(map)) {
        RequiredPackage required;
        required.name = Windows1250ToUtf8(needed.name);
        // The search takes the name in the map's own bytes; the UTF-8 form is for the result.
        if (game_) required.file = game_->FindPackage(needed.name);
        if (required.file) {
            const ReadPackage& package = Read(*required.file);
            const PackageExports* exports = package.exports.get();
            if (exports == nullptr) required.error = package.error;
            for (const NeededObject& object : needed.objects) {
                // A package that cannot be read gives the game none of its objects.
                if (exports == nullptr || !exports->Has(object)) {
                    required.missing.push_back(object.className + ' ' + object.path);
                }
            }
            // Sorted before decoding, so the order is that of the Windows-1250 bytes.
            std::sort(required.missing.begin(), required.missing.end());
            for (std::string& object : required.missing) object = Windows1250ToUtf8(object);
        }
        // An unfound package has an empty `missing` list, so the file must be tested too. This has
        // to precede the move below.
        complete = complete && required.file && required.missing.empty();
        requirements.needs.push_back(std::move(required));
    }
    requirements.complete = complete;
    return requirements;
}

void RequirementChecker::Refresh() {
    if (game_) game_->Revalidate();
    ++refresh_;
}

// The returned reference stays valid as the cache grows, but a later call for the same file after
// a refresh may replace its contents.
const RequirementChecker::ReadPackage& RequirementChecker::Read(const std::filesystem::path& file) {
    auto [it, added] = read_.try_emplace(file.string());
    ReadPackage& package = it->second;
    // A new entry also starts with `checked` 0, equal to the first `refresh_`, so `added` is what
    // tells it from one already read.
    if (!added && package.checked == refresh_) return package;
    std::error_code sizeError, timeError;
    const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(file, timeError);
    // A failed read is kept as well: its error is given again until size or time changes. If
    // either cannot be had, the file is read anew.
    if (!added && !sizeError && !timeError && size == package.size && time == package.time) {
        package.checked = refresh_;
        return package;
    }
    package.exports.reset();
    package.error.clear();
    package.size = size;
    package.time = time;
    package.checked = refresh_;
    // The full tables are dropped on return; the index holds its own copies of what it needs.
    PackageTables tables;
    if (ReadPackageTables(file, tables, &package.error)) {
        package.exports = std::make_unique<PackageExports>(tables);
    }
    return package;
}

}  // namespace maplens
