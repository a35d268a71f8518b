#!/usr/bin/env bash
# Runs the scan and pipeline benchmarks built for Windows under Wine, in the scratch prefix of the
# tests, and, when tools/build.sh test has built them, the same benchmarks on Linux beside them.
# Needs a finished tools/build.sh windows. Extra arguments go to every benchmark program
# (for example --benchmark_filter=Scan). Usage: tools/windows/bench.sh [benchmark arguments]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/windows/common.sh

set_prefixes
[ -x "$build/bench/bench_scan.exe" ] || { echo "Run tools/build.sh windows first" >&2; exit 1; }
wine_environment
export QT_QPA_PLATFORM=offscreen  # the Linux builds; the Wine prefix has its own
for name in bench_scan bench_pipeline; do
    echo "== $name, Windows build under Wine"
    wine "$build/bench/$name.exe" "$@"
    if [ -x "build/bench/$name" ]; then
        echo "== $name, Linux build"
        "build/bench/$name" "$@"
    fi
done
wineserver -k || true
