/*
 * Turns the walk of a pack into scanned maps, map tables or an install plan. ReadPack drives the
 * flow: it offers members to a visitor defined here, which picks them by name in Wants and copies
 * or parses their bytes in Take, before the span ends. Planning first collects the whole pack,
 * then hands the sources to the GameInstaller and checks each map against the game and the pack's
 * own packages. PlanPackInstall must run before InstallPack, which works from the plan and the
 * refusals it left behind.
 */
#include "pack/pack_install.h"

#include <algorithm>
#include <map>
#include <memory>

#include "package/game_packages.h"
#include "package/text_encoding.h"

namespace maplens {
namespace {

// The part after the last slash: "Maps/DM-A.ut2" gives "DM-A.ut2", and a name without a slash
// comes back whole.
std::string BaseName(const std::string& member) {
    const std::size_t slash = member.rfind('/');
    return slash == std::string::npos ? member : member.substr(slash + 1);
}

// The name without its extension: what a package is known by.
std::string Stem(const std::string& name) {
    // The cut is at the first dot; without one, find gives npos and the whole name is kept.
    return name.substr(0, name.find('.'));
}

// Letter case does not matter, and the length test keeps a member named just ".ut2" from counting
// as a map.
bool IsMap(const std::string& member) {
    const std::string folded = FoldCase(member);
    return folded.size() > 4 && folded.ends_with(".ut2");
}

// The installer's own description of itself, which the game never reads.
bool IsInstallerOwnFile(const std::string& member) {
    // The whole member path is compared, so a Manifest.ini in another folder of the pack is not
    // caught here.
    const std::string folded = FoldCase(member);
    return folded == "system/manifest.ini" || folded == "system/manifest.int";
}

// The size is tested first, since std::equal would otherwise read past the end of a file shorter
// than the tag.
bool HasPackageTag(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kPackageTag.size() &&
           std::equal(kPackageTag.begin(), kPackageTag.end(), bytes.begin());
}

// What ScanPackage finds in a map's bytes, from the bytes already in `scan.data`.
bool ScanMapData(const std::string& member, PackageScan& scan) {
    // MapScanner passes the same scan for map after map, so offsets, format and error of the one
    // before must go first.
    scan.offsets.clear();
    scan.format = TextureFormat::None;
    scan.error.clear();
    // The summary has to come first: it yields the position from which the texture search starts.
    // Moving its inner summary out below leaves textureSearchStart usable.
    SummaryResult summary = ReadMapSummary(scan.data.bytes(), BaseName(member));
    scan.summary = std::move(summary.summary);
    LocateScreenshotTextures(scan.data.bytes(), summary.textureSearchStart, scan.format,
                             scan.offsets);
    return !scan.offsets.empty();
}

// Hands the bytes of one member, by its name, to `take`; other members are not read.
class MemberReader final : public PackVisitor {
  public:
    using Consumer = std::function<void(std::span<const std::uint8_t>)>;
    MemberReader(const std::string& member, Consumer take)
        : member_(member), take_(std::move(take)) {}
    // Once the member has been taken, no other is asked for, though the walk itself goes on to the
    // pack's end.
    bool Wants(const PackMember& member) override { return !found && member.name == member_; }
    void Take(const PackMember&, std::span<const std::uint8_t> bytes) override {
        found = true;
        take_(bytes);
    }
    void Refuse(const std::string& name, const std::string& why) override {
        // Kept so that ReadMember can tell a refused member from one the pack does not hold.
        if (name == member_) refusal = why;
    }

    bool found = false;
    std::string refusal;

  private:
    // A reference, so the caller's string must outlive the reader; ReadMember keeps both within
    // one call.
    const std::string& member_;
    Consumer take_;
};

// Reads `member` of the pack into `take`; false, with `error`, when it could not be.
bool ReadMember(const std::filesystem::path& pack, PackKind kind, const std::string& member,
                MemberReader::Consumer take, std::string* error, const PackLimits& limits) {
    MemberReader reader(member, std::move(take));
    // The pack can fail after the member was handed over, so `take` may already have run when this
    // returns false. Callers must not use what it stored until true comes back.
    if (!ReadPack(pack, kind, reader, error, limits)) return false;
    if (reader.found) return true;
    *error = reader.refusal.empty() ? member + ": no such member in the pack"
                                    : member + ": " + reader.refusal;
    return false;
}

// Scans maps during the walk, so one map's bytes are held at a time. The single scan_ is
// overwritten by the next map, and the callback must copy or move out whatever it wants to keep.
class MapScanner final : public PackVisitor {
  public:
    MapScanner(const PackMapFound& found, std::vector<std::string>* refused)
        : found_(found), refused_(refused) {}
    bool Wants(const PackMember& member) override { return IsMap(member.name); }
    void Take(const PackMember& member, std::span<const std::uint8_t> bytes) override {
        scan_.data.Assign(bytes);
        // The result is dropped on purpose: a map without a screenshot is still handed to found_,
        // with empty offsets.
        ScanMapData(member.name, scan_);
        found_(member.name, scan_);
    }
    void Refuse(const std::string& name, const std::string& why) override {
        if (refused_ != nullptr) refused_->push_back(name + ": " + why);
    }

  private:
    const PackMapFound& found_;
    std::vector<std::string>* refused_;
    PackageScan scan_;
};

// Sorts the members into sources, package exports, map tables and notes during the walk. Nothing
// is judged here, because a package a map needs may come later in the pack than the map.
class InstallCollector final : public PackVisitor {
  public:
    explicit InstallCollector(GameInstaller& installer) : installer_(installer) {}

    // Answering also records why a member is left out, so asking twice about one member would note
    // it twice.
    bool Wants(const PackMember& member) override {
        if (IsInstallerOwnFile(member.name)) {
            skipped.push_back({member.name, "the installer's own description, not for the game"});
            return false;
        }
        if (!installer_.FolderFor(BaseName(member.name))) {
            skipped.push_back({member.name, "the game does not use files of its kind"});
            return false;
        }
        return true;
    }

    void Take(const PackMember& member, std::span<const std::uint8_t> bytes) override {
        const std::string name = BaseName(member.name);
        // Stays empty when the file has no package tag or its tables cannot be read; the file
        // still becomes a source for the plan.
        std::optional<PackageGuid> guid;
        if (HasPackageTag(bytes)) {
            PackageTables tables;
            std::string error;
            if (ReadPackageTables(bytes, tables, &error)) {
                guid = tables.header.guid;
                if (IsMap(member.name)) {
                    maps.push_back({member.name, std::move(tables)});
                } else {
                    // try_emplace leaves an earlier entry in place, so a second package of the
                    // same folded stem does not replace the first.
                    packages.try_emplace(FoldCase(Stem(name)),
                                         std::make_unique<PackageExports>(tables));
                }
            } else if (IsMap(member.name)) {
                mapErrors.push_back({member.name, error});
            }
        } else if (IsMap(member.name)) {
            mapErrors.push_back({member.name, "the map is no package"});
        }
        // The bytes are copied because the span ends with this call. The copies of all wanted
        // members therefore stay in memory together until the plan is done with them.
        InstallSource source = InstallSource::FromBytes(
            name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), guid);
        (IsMap(member.name) ? mapSources : otherSources)
            .push_back({member.name, std::move(source)});
    }

    void Refuse(const std::string& name, const std::string& why) override {
        refused.push_back({name, why});
    }

    struct Source {
        std::string member;
        InstallSource source;
    };
    struct MapTables {
        std::string member;
        PackageTables tables;
    };
    // Kept apart so that PlanPackInstall can put the maps behind everything else; within each list
    // the pack's order holds.
    std::vector<Source> otherSources, mapSources;
    std::vector<PackNote> skipped, refused, mapErrors;
    std::vector<MapTables> maps;
    // The pack's packages by their folded name: the first of a name, as the plan takes it.
    std::map<std::string, std::unique_ptr<PackageExports>> packages;

  private:
    GameInstaller& installer_;
};

// The map's needs against the game, with the pack's packages for those the game lacks.
PackMapCheck CheckMap(const std::string& member, const PackageTables& map,
                      RequirementChecker& checker,
                      const std::map<std::string, std::unique_ptr<PackageExports>>& packages) {
    PackMapCheck check;
    check.member = member;
    check.requirements = checker.Check(map);
    MapRequirements& requirements = check.requirements;
    // Paired with requirements.needs by index: entry i of both must speak of the same package.
    // This list adds the objects needed from it, by which the pack's copy is tested.
    const std::vector<NeededPackage> needed = ListNeededPackages(map);
    // A map newer than the game can never be complete, whatever packages are there.
    bool complete = !requirements.newerThanGame;
    for (std::size_t i = 0; i < requirements.needs.size(); ++i) {
        RequiredPackage& required = requirements.needs[i];
        bool fromPack = false;
        // The pack's package counts only where the game has no file for the need; a file the game
        // has is judged by the checker alone.
        if (!required.file && i < needed.size()) {
            const auto found = packages.find(FoldCase(needed[i].name));
            if (found != packages.end()) {
                fromPack = true;
                for (const NeededObject& object : needed[i].objects) {
                    if (!found->second->Has(object)) {
                        required.missing.push_back(
                            Windows1250ToUtf8(object.className + ' ' + object.path));
                    }
                }
                std::sort(required.missing.begin(), required.missing.end());
            }
        }
        // Pushed for every need, also when false, so that fromPack keeps the length and order of
        // needs; MapNeedsState indexes both together.
        check.fromPack.push_back(fromPack);
        // A need met by the pack but lacking one object has fromPack true and missing of size 1,
        // which makes the map incomplete, and MapNeedsState then says "partly missing".
        complete = complete && (required.file || fromPack) && required.missing.empty();
    }
    // Replaces the checker's own verdict, which knew nothing of the pack's packages.
    requirements.complete = complete;
    return check;
}

}  // namespace

bool ScanPackMaps(const std::filesystem::path& pack, PackKind kind, const PackMapFound& found,
                  std::vector<std::string>* refused, std::string* error, const PackLimits& limits) {
    MapScanner scanner(found, refused);
    return ReadPack(pack, kind, scanner, error, limits);
}

bool ListPackMaps(const std::filesystem::path& pack, PackKind kind,
                  std::vector<std::string>* members, std::vector<std::string>* refused,
                  std::string* error, const PackLimits& limits) {
    class Lister final : public PackVisitor {
      public:
        Lister(std::vector<std::string>* members, std::vector<std::string>* refused)
            : members_(members), refused_(refused) {}
        bool Wants(const PackMember& member) override {
            // The name is noted while the member is offered, and the answer is false even for a
            // map, so no bytes are read and Take has nothing to do.
            if (IsMap(member.name)) members_->push_back(member.name);
            return false;
        }
        void Take(const PackMember&, std::span<const std::uint8_t>) override {}
        void Refuse(const std::string& name, const std::string& why) override {
            if (refused_ != nullptr) refused_->push_back(name + ": " + why);
        }

      private:
        std::vector<std::string>* members_;
        std::vector<std::string>* refused_;
    } lister(members, refused);
    return ReadPack(pack, kind, lister, error, limits);
}

bool ScanPackMap(const std::filesystem::path& pack, PackKind kind, const std::string& member,
                 PackageScan& scan, const PackLimits& limits) {
    // Cleared before reading, so that a failed read does not leave the results of an earlier scan
    // behind.
    scan.error.clear();
    scan.offsets.clear();
    scan.summary = {};
    scan.format = TextureFormat::None;
    bool taken = false;
    const bool read = ReadMember(
        pack, kind, member,
        [&](std::span<const std::uint8_t> bytes) {
            // Only the bytes are kept here; scanning waits until ReadMember has confirmed that the
            // whole pack could be read.
            scan.data.Assign(bytes);
            taken = true;
        },
        &scan.error, limits);
    if (!read) {
        // Bytes of a member the pack turned out to be broken after are not the map's.
        if (taken) scan.data.Clear();
        // Callers tell a failed read from a map without a screenshot by this text, as both return
        // false, so it must not stay empty.
        if (scan.error.empty()) scan.error = member + ": the pack cannot be read";
        return false;
    }
    return ScanMapData(member, scan);
}

bool ReadPackMapTables(const std::filesystem::path& pack, PackKind kind, const std::string& member,
                       PackageTables& tables, std::string* error, const PackLimits& limits) {
    bool readTables = false;
    std::string tablesError;
    const bool read = ReadMember(
        pack, kind, member,
        [&](std::span<const std::uint8_t> bytes) {
            // Parsed inside the callback, since the bytes are gone afterwards. On a false return
            // `tables` may be partly or wholly filled and is not to be used.
            readTables = ReadPackageTables(bytes, tables, &tablesError);
        },
        error, limits);
    if (!read) return false;
    if (!readTables) *error = tablesError;
    return readTables;
}

const char* MapNeedsState(const PackMapCheck& check) {
    if (check.requirements.complete) return "complete";
    // One package found nowhere outweighs any lacking objects, so the whole list is searched
    // before "partly missing" is given.
    for (std::size_t i = 0; i < check.requirements.needs.size(); ++i) {
        if (!check.requirements.needs[i].file && !check.fromPack[i]) return "missing";
    }
    return "partly missing";
}

bool PackInstall::Clean() const {
    // Skipped members do not count against the pack, since readmes and the like are expected in
    // one.
    return error.empty() && refused.empty() && !plan.Blocked() &&
           std::none_of(plan.files.begin(), plan.files.end(), [](const PlannedFile& file) {
               return file.state == InstallState::Refused;
           });
}

std::vector<InstalledFile> InstallPack(GameInstaller& installer, const PackInstall& install) {
    // Conflicts are not tested here; without a read error or a refusal the plan goes to the
    // installer, which deals with them itself.
    const bool held = !install.error.empty() || !install.refused.empty();
    if (!held) return installer.Install(install.plan);
    std::vector<InstalledFile> results;
    // Copies nothing and only translates the planned states into outcomes, in the plan's order.
    // After a read error nothing was planned, so the answer is empty.
    for (const PlannedFile& file : install.plan.files) {
        InstalledFile result;
        result.name = file.source.name;
        result.destination = file.destination;
        result.reason = file.reason;
        switch (file.state) {
            case InstallState::New:
                result.outcome = InstallOutcome::NotCopied;
                // Only a new file gets this reason, as it would have been copied otherwise; the
                // other states keep the reason the plan gave.
                result.reason = "a member of the pack was refused: nothing of it is copied";
                break;
            case InstallState::Installed:
                result.outcome = InstallOutcome::AlreadyInstalled;
                break;
            case InstallState::Conflict:
                result.outcome = InstallOutcome::Conflict;
                break;
            case InstallState::Skipped:
                result.outcome = InstallOutcome::Skipped;
                break;
            case InstallState::Refused:
                result.outcome = InstallOutcome::Refused;
                break;
        }
        results.push_back(std::move(result));
    }
    return results;
}

PackInstall PlanPackInstall(const std::filesystem::path& pack, PackKind kind,
                            GameInstaller& installer, const PackLimits& limits) {
    PackInstall install;
    InstallCollector collector(installer);
    // On failure only the error is filled in; what the collector had gathered up to then is
    // dropped with it.
    if (!ReadPack(pack, kind, collector, &install.error, limits)) return install;
    std::vector<InstallSource> sources;
    // The order of the two lists puts packages before maps. Members and sources grow in step, so
    // that entry i of install.members names the pack member behind file i of the plan.
    for (auto* list : {&collector.otherSources, &collector.mapSources}) {
        for (InstallCollector::Source& source : *list) {
            install.members.push_back(source.member);
            sources.push_back(std::move(source.source));
        }
    }
    install.plan = installer.Plan(std::move(sources));
    install.skipped = std::move(collector.skipped);
    install.refused = std::move(collector.refused);
    RequirementChecker checker(installer.game().systemFolder());
    // Runs after the walk, when collector.packages holds all the pack brings, so a map listed
    // before its packages is judged like any other.
    for (const InstallCollector::MapTables& map : collector.maps) {
        install.maps.push_back(CheckMap(map.member, map.tables, checker, collector.packages));
    }
    // Maps whose tables could not be read follow the checked ones, so install.maps need not be in
    // the pack's order; for these, only member and error are filled in.
    for (PackNote& broken : collector.mapErrors) {
        PackMapCheck check;
        check.member = std::move(broken.member);
        check.error = std::move(broken.reason);
        install.maps.push_back(std::move(check));
    }
    return install;
}

}  // namespace maplens
