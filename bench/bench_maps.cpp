/*
 * Builds the benchmarks' map packages in memory and writes them to disk as numbered copies. A
 * fixed table describes each map, and an index into it picks both the description and the size of
 * the package painted from it. The writer walks the table round and round, painting each package
 * at most once per call and writing its bytes again for later copies.
 */
#include "bench_maps.h"

#include <QDir>
#include <QFile>

namespace maplens::bench {

// The order matters: the cache command's benchmark picks entries 1, 7 and 10 by position for their
// screenshot kinds.
const std::vector<samples::SampleMap>& BenchMaps() {
    constexpr TextureFormat kDxt1 = TextureFormat::Dxt1;
    static const std::vector<samples::SampleMap> maps = {
        {"DM-Bench00.ut2", "Bench 0", "Map Lens bench", "XGame.xDeathMatch", kDxt1, 1},
        {"DM-Bench01.ut2", "Bench 1", "Map Lens bench", "XGame.xDeathMatch", kDxt1, 2},
        {"CTF-Bench02.ut2", "Bench 2", "Map Lens bench", "XGame.xCTFGame", kDxt1, 1},
        {"DM-Bench03.ut2", "Bench 3", "Map Lens bench", "XGame.xDeathMatch", kDxt1, 3},
        {"BR-Bench04.ut2", "Bench 4", "Map Lens bench", "XGame.xBombingRun", kDxt1, 2},
        {"DM-Bench05.ut2", "Bench 5", "Map Lens bench", "XGame.xDeathMatch", kDxt1, 1},
        {"DOM-Bench06.ut2", "Bench 6", "Map Lens bench", "XGame.xDoubleDom", kDxt1, 4},
        {"CTF-Bench07.ut2", "Bench 7", "Map Lens bench", "XGame.xCTFGame", TextureFormat::Blocks16,
         1},
        {"DM-Bench08.ut2", "Bench 8", "Map Lens bench", "XGame.xDeathMatch", kDxt1, 2},
        {"DM-Bench09.ut2", "Bench 9", "Map Lens bench", "XGame.xDeathMatch", kDxt1, 1},
        {"BR-Bench10.ut2", "Bench 10", "Map Lens bench", "XGame.xBombingRun", TextureFormat::Rgba32,
         1},
        {"CTF-Bench11.ut2", "Bench 11", "Map Lens bench", "XGame.xCTFGame", kDxt1, 2},
        {"DM-Bench12.ut2", "Bench 12", "Map Lens bench", "XGame.xDeathMatch", kDxt1, 3},
        {"DM-Bench13.ut2", "Bench 13", "Map Lens bench", "XGame.xDeathMatch", TextureFormat::None,
         0},
        {"DM-Bench14.ut2", "Bench 14", "Map Lens bench", "XGame.xDeathMatch", kDxt1, 1},
        {"DOM-Bench15.ut2", "Bench 15", "Map Lens bench", "XGame.xDoubleDom", kDxt1, 2},
    };
    return maps;
}

// The index is not checked and must lie within the table. Index 1 gives 3 MB + 7/16 MB = 3,604,480
// bytes; as 7 and 16 share no factor, the sixteen sizes all differ.
std::vector<std::uint8_t> BenchPackage(std::size_t index) {
    constexpr std::size_t kMegabyte = std::size_t{1} << 20;
    // 3 MB and a share of the fourth that differs from map to map.
    const std::size_t size = 3 * kMegabyte + (index * 7 % 16) * kMegabyte / 16;
    return samples::SamplePackage(BenchMaps()[index], size);
}

QStringList WriteBenchMaps(const QString& folder, int count, QString* error) {
    QStringList paths;
    if (!QDir().mkpath(folder)) {
        if (error != nullptr) *error = QStringLiteral("cannot create the folder ") + folder;
        return {};
    }
    std::vector<std::vector<std::uint8_t>> packages;
    // A count of zero or less leaves the list empty without setting the error.
    for (int i = 0; i < count; ++i) {
        const std::size_t index = static_cast<std::size_t>(i) % BenchMaps().size();
        // The first pass meets the indexes in rising order, so each new package lands at its own
        // index.
        if (packages.size() <= index) packages.push_back(BenchPackage(index));
        const std::vector<std::uint8_t>& bytes = packages[index];
        const QString map = QLatin1String(BenchMaps()[index].fileName).chopped(4);  // ".ut2"
        // The pass number keeps names distinct: i = 35 gives index 3 and pass 2, hence
        // DM-Bench03-c2.ut2.
        const QString name =
            QStringLiteral("%1-c%2.ut2").arg(map).arg(i / static_cast<int>(BenchMaps().size()));
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        // A short write counts as a failure too; copies already written stay in the folder.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
                qint64(bytes.size())) {
            if (error != nullptr) *error = name + QStringLiteral(": cannot be written");
            return {};
        }
        paths.append(path);
    }
    return paths;
}

}  // namespace maplens::bench
