// The window's display while a pack is its place, as the window answers it: the pack's file for
// each of its maps, and a map's scan from the pack's bytes.
#pragma once

#include "cache/pipeline_fixture.h"
#include "ui/pack_place.h"

namespace maplens::testing {

class PackDisplay : public RecordingDisplay {
  public:
    explicit PackDisplay(PackPlace& place) : place_(place) {}
    QString PackageFile(const QString& fileName) const override { return place_.FileOf(fileName); }
    bool ScanMapPackage(const QString& packagePath, const QString& mapName,
                        PackageScan& scan) override {
        if (packagePath == place_.Path()) return place_.Scan(mapName, scan);
        return RecordingDisplay::ScanMapPackage(packagePath, mapName, scan);
    }

  private:
    PackPlace& place_;
};

}  // namespace maplens::testing
