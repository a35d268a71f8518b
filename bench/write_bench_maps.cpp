// maplens-bench-maps FOLDER COUNT: writes COUNT map packages of real size into FOLDER, the
// benchmarks' sixteen maps again and again, for timing maplens-scan over a collection as large as
// a server's.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "bench_maps.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: maplens-bench-maps FOLDER COUNT\n");
        return 2;
    }
    QString error;
    const QStringList written =
        maplens::bench::WriteBenchMaps(QString::fromLocal8Bit(argv[1]), std::atoi(argv[2]), &error);
    if (written.isEmpty()) {
        std::fprintf(stderr, "maplens-bench-maps: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%lld packages written\n", static_cast<long long>(written.size()));
    return 0;
}
