#!/usr/bin/env bash
# Builds Map Lens for 64-bit Windows on Debian 12 and proves it under Wine:
#   1. installs the cross compiler (MinGW-w64, posix threads), Wine and the host Qt tools;
#   2. builds Qt (Core, Gui, Widgets, Test and the Windows platform plug-in), libsquish,
#      libdeflate, libarchive (with zlib, liblzma and libbz2), GoogleTest and Google Benchmark for
#      Windows from Debian's own source packages, once: the results stay in a cache folder outside
#      the checkout, one folder per version;
#   3. builds both programs, the tests and the benchmarks into build-windows/;
#   4. packs dist/maplens-windows-x64.zip, with LICENSE and the licence texts of what it holds;
#   5. runs every test program under Wine in a scratch prefix.
# With the argument `libraries` it stops after step 2 (CI builds them meanwhile the Linux tests
# run). Usage: tools/windows/build.sh [libraries] (also reached as tools/build.sh windows).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/windows/common.sh

main() {
    # One run at a time on a cache folder: two builds of the same library into it would spoil it.
    mkdir -p "$cache"
    exec 8>"$cache/lock"
    if ! flock -n 8; then
        echo "Another Windows build is using $cache: waiting for it to end" >&2
        flock 8
    fi
    install_missing
    set_prefixes
    build_qt
    build_squish
    build_libdeflate
    build_zlib
    build_lzma
    build_bzip2
    build_libarchive
    build_gtest
    build_benchmark
    exec 8>&-  # the rest only reads the cache; Wine's server, which outlives a run, keeps no lock
    [ "${1:-}" != libraries ] || return 0
    build_project
    package_zip
    run_tests
}

main "$@"
