// libFuzzer target over the package table reader and what is made of its tables: any bytes must
// give tables that hold together or an error, without reading past the data; tables that are
// read must serve the map's needs and the package's exports without a fault.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "package/map_requirements.h"
#include "package/package_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    maplens::PackageTables tables;
    std::string error;
    if (!maplens::ReadPackageTables(std::span<const std::uint8_t>(data, size), tables, &error)) {
        if (error.empty()) __builtin_trap();  // every refusal says why
        return 0;
    }
    // The same bytes as a map and as the package it needs.
    const maplens::PackageExports exports(tables);
    for (const maplens::NeededPackage& package : maplens::ListNeededPackages(tables)) {
        for (const maplens::NeededObject& object : package.objects) (void)exports.Has(object);
    }
    return 0;
}
