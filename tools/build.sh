#!/usr/bin/env bash
# Installs what Map Lens needs from Debian, builds it, then starts it (run), runs every test
# (test), writes its Debian package into dist/ (package), or builds it for Windows and tests it
# under Wine (windows, see tools/windows/build.sh).
# Usage: tools/build.sh run | test | package | windows
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/apt_get.sh

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libsquish-dev libgtest-dev libgmock-dev
          libbenchmark-dev fonts-liberation clang libclang-rt-14-dev libdeflate-dev libarchive-dev)
# The Debian package: its dependencies (dpkg-shlibdeps, file) and the checkers of its files.
package_tools=(dpkg-dev file desktop-file-utils appstream shared-mime-info libfile-mimeinfo-perl
               man-db groff-base)
# The install test: a virtual display it is clicked on, a session bus, the thumbnail service.
install_test_tools=(xvfb xauth xdotool dbus libglib2.0-bin tumbler xdg-utils util-linux)
# The gallery's browser test: Debian's Chromium, driven by an npm package the test installs from
# its lock file (tests/gallery/browser); node and npm from Debian where the machine has none.
browser_test_tools=(chromium)
# What the benchmarks time beside ours (bench/): gzip's parallel build and libarchive's bsdtar.
bench_tools=(pigz libarchive-tools)

# install_missing PACKAGE...: installs those not installed yet.
install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq "${missing[@]}"
}

build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build build
}

fuzz() {
    # A short libFuzzer run over every reader of outside bytes (tools/fuzz.sh short): each target
    # listed in tests/fuzz/CMakeLists.txt, from its kept corpus and its seeds; needs clang.
    # MAPLENS_FUZZ_SECONDS is the length of the whole run (60 seconds unless set).
    tools/fuzz.sh short
}

# Writes dist/maplens_<version>_amd64.deb from the install rules of the build in build/.
make_package() {
    rm -rf build/cpack
    cpack --config build/CPackConfig.cmake > /dev/null
    mkdir -p dist
    cp build/cpack/maplens_*_amd64.deb dist/
    ls -t dist/maplens_*_amd64.deb | head -n 1
}

case "${1:-}" in
    run)
        install_missing "${packages[@]}"
        build -DMAPLENS_BUILD_TESTS=OFF -DMAPLENS_BUILD_BENCH=OFF
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
            echo "No display: run it under one, for example: xvfb-run build/src/app/maplens" >&2
            exit 1
        fi
        # A first start without maps or settings gets a few sample maps to look at.
        app_dir=build/src/app
        if ! find "$app_dir" -maxdepth 1 -iname '*.ut2' | grep -q . && [ ! -e "$app_dir/katalog.ini" ]; then
            echo "No maps in $app_dir yet: writing sample maps there"
            build/tools/samples/maplens-sample-maps "$app_dir"
        fi
        exec build/src/app/maplens
        ;;
    test)
        install_missing "${packages[@]}" "${package_tools[@]}" "${install_test_tools[@]}" \
            "${browser_test_tools[@]}" "${bench_tools[@]}"
        command -v npm >/dev/null || install_missing nodejs npm
        build -DMAPLENS_BUILD_TESTS=ON -DMAPLENS_BUILD_BENCH=ON
        fuzz
        ctest --test-dir build --output-on-failure -j2
        # The package, installed and used on this machine, then removed.
        deb=$(make_package)
        tests/packaging/deb_install_test.sh "$deb" build
        ;;
    package)
        install_missing "${packages[@]}" "${package_tools[@]}"
        build -DMAPLENS_BUILD_TESTS=OFF -DMAPLENS_BUILD_BENCH=OFF
        deb=$(make_package)
        echo "wrote $deb"
        ;;
    windows)
        shift
        exec tools/windows/build.sh "$@"
        ;;
    *)
        echo "usage: tools/build.sh run | test | package | windows" >&2
        exit 2
        ;;
esac
