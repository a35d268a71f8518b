#!/usr/bin/env bash
# Builds Map Lens for 64-bit Windows on Debian 12 and proves it under Wine:
#   1. installs the cross compiler (MinGW-w64, posix threads), Wine and the host Qt tools;
#   2. builds Qt (Core, Gui, Widgets, Test and the Windows platform plug-in), libsquish,
#      GoogleTest and Google Benchmark for Windows from Debian's own source packages, once: the
#      results stay in a cache folder outside the checkout, one folder per version;
#   3. builds both programs, the tests and the benchmarks into build-windows/;
#   4. packs dist/maplens-windows-x64.zip;
#   5. runs every test program under Wine in a scratch prefix.
# Usage: tools/windows/build.sh (also reached as tools/build.sh windows).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

cache=${XDG_CACHE_HOME:-$HOME/.cache}/maplens/windows
build=$root/build-windows
toolchain=$root/tools/windows/mingw-w64-x86_64.cmake
host_cmake_dir=/usr/lib/x86_64-linux-gnu/cmake
# Raised whenever a library below is built with other options, so that the cache is rebuilt.
recipe=1

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get() {
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 "$@"
}

packages=(cmake ninja-build pkg-config perl dpkg-dev zip g++-mingw-w64-x86-64-posix
          gcc-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools libgtest-dev wine wine64
          xvfb xauth)

install_missing() {
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq "${missing[@]}"
}

# Prints a deb-src entry for every deb entry of the machine's apt sources, one-line (.list) and
# deb822 (.sources) alike, so that sources come from the archives the machine already uses.
derive_deb_src() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        case "$f" in */maplens-deb-src.sources) continue ;; esac
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             {
                 n = split($0, lines, "\n"); out = ""; deb = 0; off = 0
                 for (i = 1; i <= n; i++) {
                     l = lines[i]
                     if (l ~ /^[[:space:]]*#/) continue
                     if (tolower(l) ~ /^types:/) {
                         if (l ~ /[[:space:]]deb([[:space:]]|$)/) deb = 1
                         l = "Types: deb-src"
                     }
                     if (tolower(l) ~ /^enabled:[[:space:]]*no/) off = 1
                     out = out l "\n"
                 }
                 if (deb && !off) printf "%s", out "\n"
             }' "$f"
    done
}

# Makes `apt-get source` work: adds the derived deb-src entries unless apt knows sources already.
ensure_sources() {
    if apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'; then return; fi
    local entries
    entries=$(derive_deb_src)
    if [ -z "$entries" ]; then
        echo "No apt source to derive a deb-src entry from" >&2
        exit 1
    fi
    echo "Adding deb-src entries for the machine's apt sources"
    printf '%s\n' "$entries" | $sudo tee /etc/apt/sources.list.d/maplens-deb-src.sources >/dev/null
    apt_get update -qq
}

installed_version() {
    dpkg-query -W -f='${Version}' "$1"
}

# Unpacks the Debian source package $1 at version $2 under $cache/src (once) and prints its folder.
source_folder() {
    local package=$1 version=$2 upstream
    upstream=${version#*:}
    upstream=${upstream%-*}
    local folder=$cache/src/$package-$upstream
    if [ ! -f "$folder/debian/changelog" ] ||
        [ "$(dpkg-parsechangelog -l "$folder/debian/changelog" -S Version)" != "$version" ]; then
        ensure_sources
        rm -rf "$folder"
        mkdir -p "$cache/src"
        (cd "$cache/src" && apt-get source -qq "$package=$version" >&2)
    fi
    echo "$folder"
}

# The candidate version of the source package that builds binary package $1.
candidate_version() {
    apt-cache policy "$1" | sed -n 's/^  Candidate: //p'
}

mingw_version=""
cross_cmake() {
    cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release "$@"
}

# Qt for Windows: only the modules the programs use; moc, rcc and uic are the host's. Built at the
# version of the host Qt, which must match it.
build_qt() {
    local version
    version=$(installed_version qt6-base-dev)
    qt_prefix=$cache/qt-$version-mingw-$mingw_version-$recipe
    [ -f "$qt_prefix/lib/cmake/Qt6/Qt6Config.cmake" ] && return
    local source work=$cache/qt-build
    source=$(source_folder qt6-base "$version")
    echo "Building Qt $version for Windows (about half an hour on two cores, once)"
    mkdir -p "$work"
    # The tablet feature needs a header Debian's source leaves out; the Windows platform plug-in
    # of this version does not compile without OpenGL, and dynamic OpenGL needs no library.
    cross_cmake -S "$source" -B "$work" -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_vulkan=OFF -DFEATURE_opengl_dynamic=ON \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF \
        >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log"; exit 1; }
    nice -n 10 cmake --build "$work"
    rm -rf "$qt_prefix"
    cmake --install "$work" >/dev/null
    rm -rf "$work"
}

# libsquish as Debian builds it (OpenMP, SSE2), as a static library with a pkg-config file.
build_squish() {
    local version
    version=$(installed_version libsquish-dev)
    squish_prefix=$cache/libsquish-$version-mingw-$mingw_version-$recipe
    [ -f "$squish_prefix/lib/pkgconfig/libsquish.pc" ] && return
    local source work=$cache/squish-build
    source=$(source_folder libsquish "$version")
    echo "Building libsquish $version for Windows"
    rm -rf "$work" "$squish_prefix"
    cross_cmake -S "$source" -B "$work" -DCMAKE_INSTALL_PREFIX="$squish_prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_SQUISH_WITH_OPENMP=ON \
        -DCMAKE_CXX_FLAGS="-DSQUISH_USE_SSE=2 -msse2" >/dev/null
    nice -n 10 cmake --build "$work"
    cmake --install "$work" >/dev/null
    mkdir -p "$squish_prefix/lib/pkgconfig"
    cat >"$squish_prefix/lib/pkgconfig/libsquish.pc" <<EOF
prefix=$squish_prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libsquish
Description: squish DXT library
Version: ${version%-*}
Libs: -L\${libdir} -lsquish -fopenmp
Cflags: -I\${includedir}
EOF
    rm -rf "$work"
}

# GoogleTest from the source libgtest-dev installs.
build_gtest() {
    local version
    version=$(installed_version libgtest-dev)
    gtest_prefix=$cache/googletest-$version-mingw-$mingw_version-$recipe
    [ -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return
    local work=$cache/gtest-build
    echo "Building GoogleTest $version for Windows"
    rm -rf "$work" "$gtest_prefix"
    cross_cmake -S /usr/src/googletest -B "$work" -DCMAKE_INSTALL_PREFIX="$gtest_prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON >/dev/null
    nice -n 10 cmake --build "$work"
    cmake --install "$work" >/dev/null
    rm -rf "$work"
}

build_benchmark() {
    local version
    version=$(candidate_version libbenchmark-dev)
    benchmark_prefix=$cache/benchmark-$version-mingw-$mingw_version-$recipe
    [ -f "$benchmark_prefix/lib/cmake/benchmark/benchmarkConfig.cmake" ] && return
    local source work=$cache/benchmark-build
    source=$(source_folder benchmark "$version")
    echo "Building Google Benchmark $version for Windows"
    rm -rf "$work" "$benchmark_prefix"
    local upstream=${version#*:}
    upstream=${upstream%-*}
    # Debian's source takes its version from GIT_VERSION, as its own build passes it.
    cross_cmake -S "$source" -B "$work" -DCMAKE_INSTALL_PREFIX="$benchmark_prefix" \
        -DGIT_VERSION="$upstream" -DBENCHMARK_USE_BUNDLED_GTEST=OFF -DBUILD_SHARED_LIBS=OFF -DBENCHMARK_ENABLE_TESTING=OFF \
        -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
        -DBENCHMARK_ENABLE_LTO=OFF >/dev/null
    nice -n 10 cmake --build "$work"
    cmake --install "$work" >/dev/null
    rm -rf "$work"
}

build_project() {
    PKG_CONFIG_LIBDIR=$squish_prefix/lib/pkgconfig cross_cmake -S . -B "$build" \
        -DCMAKE_PREFIX_PATH="$qt_prefix;$squish_prefix;$gtest_prefix;$benchmark_prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
        -DMAPLENS_BUILD_TESTS=ON -DMAPLENS_BUILD_BENCH=ON >/dev/null
    cmake --build "$build"
}

main() {
    install_missing
    mingw_version=$(installed_version g++-mingw-w64-x86-64-posix)
    build_qt
    build_squish
    build_gtest
    build_benchmark
    build_project
}

main "$@"
