// maplens-sample-maps FOLDER: writes the sample map packages into FOLDER, for a first look at
// the program without the game's maps.
#include <QCoreApplication>
#include <cstdio>

#include "samples/sample_maps.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: maplens-sample-maps FOLDER\n");
        return 2;
    }
    QString error;
    const QStringList written =
        maplens::samples::WriteSampleMaps(QString::fromLocal8Bit(argv[1]), &error);
    if (written.isEmpty()) {
        std::fprintf(stderr, "maplens-sample-maps: %s\n", qPrintable(error));
        return 1;
    }
    for (const QString& name : written) std::printf("%s\n", qPrintable(name));
    return 0;
}
