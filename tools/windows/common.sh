# What the Windows build and its runs under Wine share; sourced by the scripts beside it, from
# the checkout's top folder.
# A failure inside $(...) stops the script too, as everywhere else in it: a folder name printed
# after a failed fetch would send the build into a folder that is not there.
shopt -s inherit_errexit
root=$PWD
cache=${XDG_CACHE_HOME:-$HOME/.cache}/maplens/windows
build=$root/build-windows
toolchain=$root/tools/windows/mingw-w64-x86_64.cmake
host_cmake_dir=/usr/lib/x86_64-linux-gnu/cmake
# Raised whenever a library below is built with other options, so that the cache is rebuilt.
recipe=1
# The same for libarchive and the compression libraries it is built with: a recipe of their own,
# so that a change to them does not rebuild Qt.
archive_recipe=1

# apt_get, and sudo when not run as root.
source "$root/tools/apt_get.sh"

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

# The files of the machine's apt sources, as apt's configuration names them: the one-line list
# (`$apt_list`) and the folder of further lists (`$apt_parts`, ending in a slash).
apt_source_paths() {
    eval "$(apt-config shell apt_list Dir::Etc::sourcelist/f apt_parts Dir::Etc::sourceparts/d)"
}

# Prints a deb-src entry for every deb entry of the machine's apt sources, one-line (.list) and
# deb822 (.sources) alike, so that sources come from the archives the machine already uses.
derive_deb_src() {
    local apt_list apt_parts f
    apt_source_paths
    for f in "$apt_list" "$apt_parts"*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$f"
    done
    for f in "$apt_parts"*.sources; do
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

# Makes `apt-get source` of package $1 work: adds the derived deb-src entries unless apt knows
# its source already. Called where standard output is a folder name that the caller captures: it
# says all on stderr.
ensure_sources() {
    # grep reads all (no -q): apt-cache, cut off, would fail the pipe and add the entries again.
    if apt-cache showsrc "$1" 2>/dev/null | grep '^Package:' >/dev/null; then return; fi
    local entries apt_list apt_parts
    entries=$(derive_deb_src)
    if [ -z "$entries" ]; then
        echo "No apt source to derive a deb-src entry from" >&2
        exit 1
    fi
    apt_source_paths
    echo "Adding deb-src entries for the machine's apt sources" >&2
    printf '%s\n' "$entries" | $sudo tee "${apt_parts}maplens-deb-src.sources" >/dev/null
    apt_get update -qq >&2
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
        ensure_sources "$package"
        rm -rf "$folder"
        mkdir -p "$cache/src"
        (cd "$cache/src" && apt-get source -qq "$package=$version" >&2) ||
            { echo "Could not fetch the source of $package $version" >&2; exit 1; }
        [ -f "$folder/debian/changelog" ] ||
            { echo "The source of $package $version did not unpack into $folder" >&2; exit 1; }
    fi
    echo "$folder"
}

# The candidate version of the source package that builds binary package $1.
candidate_version() {
    apt-cache policy "$1" | sed -n 's/^  Candidate: //p'
}

# The version of the source package that builds binary package $1 at its candidate version: a
# binary-only rebuild (1.0.8-5+b1) names its source's version (1.0.8-5) in parentheses.
candidate_source_version() {
    local version source
    version=$(candidate_version "$1")
    # Every record read to its end (the same version may come from several archives): a pipe cut
    # short would fail under pipefail.
    source=$(apt-cache show "$1=$version" | sed -n 's/^Source: [^ ]* (\(.*\))$/\1/p')
    source=${source%%$'\n'*}
    echo "${source:-$version}"
}

# Where the libraries built for Windows are kept: one folder per library, named by its version,
# the cross compiler's and the recipe's.
set_prefixes() {
    local mingw
    mingw=$(installed_version g++-mingw-w64-x86-64-posix)
    qt_prefix=$cache/qt-$(installed_version qt6-base-dev)-mingw-$mingw-$recipe
    squish_prefix=$cache/libsquish-$(candidate_version libsquish-dev)-mingw-$mingw-$recipe
    gtest_prefix=$cache/googletest-$(installed_version libgtest-dev)-mingw-$mingw-$recipe
    benchmark_prefix=$cache/benchmark-$(candidate_version libbenchmark-dev)-mingw-$mingw-$recipe
    deflate_prefix=$cache/libdeflate-$(candidate_version libdeflate-dev)-mingw-$mingw-$recipe
    # Without the epoch (zlib's "1:"): a colon would split the folder in a search path.
    local version
    version=$(candidate_source_version zlib1g-dev)
    zlib_prefix=$cache/zlib-${version#*:}-mingw-$mingw-$archive_recipe
    version=$(candidate_source_version liblzma-dev)
    lzma_prefix=$cache/xz-utils-${version#*:}-mingw-$mingw-$archive_recipe
    version=$(candidate_source_version libbz2-dev)
    bzip2_prefix=$cache/bzip2-${version#*:}-mingw-$mingw-$archive_recipe
    version=$(candidate_source_version libarchive-dev)
    archive_prefix=$cache/libarchive-${version#*:}-mingw-$mingw-$archive_recipe
}

cross_cmake() {
    cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release "$@"
}

# Runs a command with its output in the file $1, shown only when the command fails.
logged() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
}

# Qt for Windows: only the modules the programs use; moc, rcc and uic are the host's. Built at the
# version of the host Qt, which must match it.
# The tablet feature needs a header Debian's source leaves out; the Windows platform plug-in of
# this version does not compile without OpenGL, and dynamic OpenGL needs no library. The Direct2D
# platform plug-in and the JPEG, GIF and icon readers are not used; without Direct2D this version
# leaves the DirectWrite 3 font database out of Gui while the Windows plug-in still asks for it,
# so DirectWrite 3 goes too (the plug-in then uses its older font database). The zip's licence
# notes name these options.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_opengl_dynamic=ON -DFEATURE_direct2d=OFF
    -DFEATURE_directwrite3=OFF
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
)

build_qt() {
    [ -f "$qt_prefix/lib/cmake/Qt6/Qt6Config.cmake" ] && return
    local version source work=$cache/qt-build
    version=$(installed_version qt6-base-dev)
    source=$(source_folder qt6-base "$version")
    echo "Building Qt $version for Windows, once (the long part of a first run)"
    mkdir -p "$work"
    logged "$cache/qt-configure.log" cross_cmake -S "$source" -B "$work" \
        -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" "${qt_options[@]}"
    nice -n 10 cmake --build "$work"
    rm -rf "$qt_prefix"
    cmake --install "$work" >/dev/null
    rm -rf "$work"
}

# libsquish as Debian builds it (OpenMP, SSE2), as a static library with a pkg-config file.
build_squish() {
    [ -f "$squish_prefix/lib/pkgconfig/libsquish.pc" ] && return
    local version source work=$cache/squish-build
    version=$(candidate_version libsquish-dev)
    source=$(source_folder libsquish "$version")
    echo "Building libsquish $version for Windows"
    rm -rf "$work" "$squish_prefix"
    logged "$cache/squish-configure.log" cross_cmake -S "$source" -B "$work" \
        -DCMAKE_INSTALL_PREFIX="$squish_prefix" -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_SQUISH_WITH_OPENMP=ON -DCMAKE_CXX_FLAGS="-DSQUISH_USE_SSE=2 -msse2"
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

# libdeflate as a static library with a pkg-config file: the redirect's compressed packages and
# the gallery's pictures. Its own Makefile builds it; its programs are not needed.
build_libdeflate() {
    [ -f "$deflate_prefix/lib/pkgconfig/libdeflate.pc" ] && return
    local version source work=$cache/libdeflate-build
    version=$(candidate_version libdeflate-dev)
    source=$(source_folder libdeflate "$version")
    echo "Building libdeflate $version for Windows"
    rm -rf "$work" "$deflate_prefix"
    cp -r "$source" "$work"
    logged "$cache/libdeflate-build.log" nice -n 10 make -C "$work" -j"$(nproc)" \
        CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar libdeflatestatic.lib
    mkdir -p "$deflate_prefix/lib/pkgconfig" "$deflate_prefix/include"
    cp "$work/libdeflatestatic.lib" "$deflate_prefix/lib/libdeflate.a"
    cp "$work/libdeflate.h" "$deflate_prefix/include/"
    cat >"$deflate_prefix/lib/pkgconfig/libdeflate.pc" <<EOF
prefix=$deflate_prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libdeflate
Description: Fast implementation of DEFLATE, zlib, and gzip
Version: ${version%-*}
Libs: -L\${libdir} -ldeflate
Cflags: -I\${includedir}
EOF
    rm -rf "$work"
}

# zlib, liblzma and libbz2 as static libraries, for libarchive alone: the deflate of zip members,
# the LZMA and LZMA2 of 7z members, and bzip2, which both may use. Each is found by CMake's own
# find modules in its prefix; the file checked first is the one written last.
build_zlib() {
    [ -f "$zlib_prefix/lib/libz.a" ] && return
    local version source work=$cache/zlib-build
    version=$(candidate_source_version zlib1g-dev)
    source=$(source_folder zlib "$version")
    echo "Building zlib $version for Windows" >&2
    rm -rf "$work" "$zlib_prefix"
    # A copy: zlib's CMake build moves the zconf.h of its source aside.
    cp -r "$source" "$work"
    logged "$cache/zlib-configure.log" cross_cmake -S "$work" -B "$work/build"
    logged "$cache/zlib-build.log" nice -n 10 cmake --build "$work/build" --target zlibstatic
    mkdir -p "$zlib_prefix/include" "$zlib_prefix/lib"
    cp "$work/zlib.h" "$work/build/zconf.h" "$zlib_prefix/include/"
    cp "$work/build/libzlibstatic.a" "$zlib_prefix/lib/libz.a"
    rm -rf "$work"
}

build_lzma() {
    [ -f "$lzma_prefix/lib/cmake/liblzma/liblzma-config.cmake" ] && return
    local version source work=$cache/xz-utils-build
    version=$(candidate_source_version liblzma-dev)
    source=$(source_folder xz-utils "$version")
    echo "Building liblzma (xz-utils $version) for Windows" >&2
    rm -rf "$work" "$lzma_prefix"
    logged "$cache/xz-utils-configure.log" cross_cmake -S "$source" -B "$work" \
        -DCMAKE_INSTALL_PREFIX="$lzma_prefix" -DBUILD_SHARED_LIBS=OFF
    # The library only, not the xz and xzdec programs.
    logged "$cache/xz-utils-build.log" nice -n 10 cmake --build "$work" --target liblzma
    cmake --install "$work" --component liblzma_Development >/dev/null
    rm -rf "$work"
}

# bzip2's own Makefile builds its static library; its programs are not needed.
build_bzip2() {
    [ -f "$bzip2_prefix/lib/libbz2.a" ] && return
    local version source work=$cache/bzip2-build
    version=$(candidate_source_version libbz2-dev)
    source=$(source_folder bzip2 "$version")
    echo "Building libbz2 (bzip2 $version) for Windows" >&2
    rm -rf "$work" "$bzip2_prefix"
    cp -r "$source" "$work"
    logged "$cache/bzip2-build.log" nice -n 10 make -C "$work" \
        -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" CC=x86_64-w64-mingw32-gcc-posix \
        AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib libbz2.a
    mkdir -p "$bzip2_prefix/include" "$bzip2_prefix/lib"
    cp "$work/bzlib.h" "$bzip2_prefix/include/"
    cp "$work/libbz2.a" "$bzip2_prefix/lib/"
    rm -rf "$work"
}

# libarchive as a static library, with the readers the packs need (zip, 7z, rar) and the
# compression libraries above; no crypto library (encrypted members are refused anyway), no XML
# (xar), no iconv (names are converted through Windows itself), none of its programs. Only the
# static library is built; the Map Lens build adds the libraries it needs (CMakeLists.txt).
archive_options=(
    -DENABLE_ZLIB=ON -DENABLE_LZMA=ON -DENABLE_BZip2=ON
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF
    -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_ZSTD=OFF
    -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DPOSIX_REGEX_LIB=NONE
    -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF
)

build_libarchive() {
    [ -f "$archive_prefix/lib/libarchive.a" ] && return
    local version source work=$cache/libarchive-build
    version=$(candidate_source_version libarchive-dev)
    source=$(source_folder libarchive "$version")
    echo "Building libarchive $version for Windows" >&2
    rm -rf "$work" "$archive_prefix"
    # Its configure runs a program to learn whether zlib was built for WINAPI calls, which a cross
    # build cannot (and this CMake crashes on unless the program's answer and output are given):
    # the zlib above was not, which that program answers with 1.
    logged "$cache/libarchive-configure.log" cross_cmake -S "$source" -B "$work" \
        -DCMAKE_FIND_ROOT_PATH="$zlib_prefix;$lzma_prefix;$bzip2_prefix" \
        -DZLIB_WINAPI_EXITCODE=1 -DZLIB_WINAPI_EXITCODE__TRYRUN_OUTPUT= "${archive_options[@]}"
    logged "$cache/libarchive-build.log" nice -n 10 cmake --build "$work" --target archive_static
    mkdir -p "$archive_prefix/include" "$archive_prefix/lib"
    cp "$source/libarchive/archive.h" "$source/libarchive/archive_entry.h" "$archive_prefix/include/"
    cp "$work/libarchive/libarchive_static.a" "$archive_prefix/lib/libarchive.a"
    rm -rf "$work"
}

# GoogleTest from the source libgtest-dev installs.
build_gtest() {
    [ -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return
    local version work=$cache/gtest-build
    version=$(installed_version libgtest-dev)
    echo "Building GoogleTest $version for Windows"
    rm -rf "$work" "$gtest_prefix"
    logged "$cache/gtest-configure.log" cross_cmake -S /usr/src/googletest -B "$work" \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON
    nice -n 10 cmake --build "$work"
    cmake --install "$work" >/dev/null
    rm -rf "$work"
}

build_benchmark() {
    [ -f "$benchmark_prefix/lib/cmake/benchmark/benchmarkConfig.cmake" ] && return
    local version source work=$cache/benchmark-build
    version=$(candidate_version libbenchmark-dev)
    source=$(source_folder benchmark "$version")
    echo "Building Google Benchmark $version for Windows"
    rm -rf "$work" "$benchmark_prefix"
    local upstream=${version#*:}
    upstream=${upstream%-*}
    # Debian's source takes its version from GIT_VERSION, as its own build passes it.
    logged "$cache/benchmark-configure.log" cross_cmake -S "$source" -B "$work" \
        -DCMAKE_INSTALL_PREFIX="$benchmark_prefix" -DGIT_VERSION="$upstream" \
        -DBENCHMARK_USE_BUNDLED_GTEST=OFF -DBUILD_SHARED_LIBS=OFF -DBENCHMARK_ENABLE_TESTING=OFF \
        -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
        -DBENCHMARK_ENABLE_LTO=OFF
    nice -n 10 cmake --build "$work"
    cmake --install "$work" >/dev/null
    rm -rf "$work"
}

build_project() {
    mkdir -p "$build"
    local prefixes="$qt_prefix;$squish_prefix;$deflate_prefix;$gtest_prefix;$benchmark_prefix"
    prefixes+=";$archive_prefix;$zlib_prefix;$lzma_prefix;$bzip2_prefix"
    PKG_CONFIG_LIBDIR=$squish_prefix/lib/pkgconfig:$deflate_prefix/lib/pkgconfig \
        logged "$build/configure.log" cross_cmake -S . -B "$build" \
        -DCMAKE_FIND_ROOT_PATH="$prefixes" -DCMAKE_PREFIX_PATH="$prefixes" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
        -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
        -DMAPLENS_BUILD_TESTS=ON -DMAPLENS_BUILD_BENCH=ON
    cmake --build "$build"
}

# The MinGW run-time libraries every program and Qt library needs.
runtime_dlls() {
    local name
    for name in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll libgomp-1.dll; do
        x86_64-w64-mingw32-g++-posix -print-file-name="$name"
    done
}

# The libraries a Windows program or library `$1` loads, by name.
imported_dlls() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

# dist/maplens-windows-x64.zip: one folder MapLens with both programs and all they load that
# Windows itself does not have. The programs keep MapsDDS and katalog.ini beside themselves.
package_zip() {
    local stage=$build/zip/MapLens
    rm -rf "$build/zip"
    mkdir -p "$stage/platforms" "$stage/styles"
    cp "$build/src/app/maplens.exe" "$build/src/cli/maplens-scan.exe" "$stage/"
    cp "$qt_prefix"/bin/Qt6{Core,Gui,Widgets}.dll "$stage/"
    cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
    if [ -f "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" ]; then
        cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
    else
        rmdir "$stage/styles"
    fi
    local dll
    while read -r dll; do cp "$dll" "$stage/"; done < <(runtime_dlls)
    x86_64-w64-mingw32-strip "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
    write_licenses "$stage"

    # Every library a shipped file loads is shipped too or is part of Windows.
    local file name missing=0
    for file in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
        while read -r name; do
            [ -f "$stage/$name" ] && continue
            is_system_dll "$name" && continue
            echo "$(basename "$file") needs $name, which is neither shipped nor part of Windows" >&2
            missing=1
        done < <(imported_dlls "$file")
    done
    [ "$missing" -eq 0 ] || exit 1

    mkdir -p dist
    rm -f dist/maplens-windows-x64.zip
    (cd "$build/zip" && zip -qr9 "$root/dist/maplens-windows-x64.zip" MapLens)
    echo "Wrote dist/maplens-windows-x64.zip ($(du -k dist/maplens-windows-x64.zip | cut -f1) KiB)"
}

# The Debian package that installed the MinGW run-time library $1.
runtime_package() {
    local file
    file=$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name="$1")")
    dpkg-query -S "$file" | sed -n '1s/:.*//p'
}

# Map Lens's licence as LICENSE beside the programs, and in licenses/ the licence texts of all the
# zip redistributes with a note (README.txt) of which files they cover and where their source is:
# the libraries' from the Debian source packages they were built from, the MinGW run time's
# from the copyright files of the Debian packages it comes in. Windows line ends, for Notepad.
write_licenses() {
    local stage=$1 notes=$1/licenses
    local qt_version squish_version deflate_version qt_source squish_source deflate_source
    local gcc_package pthread_package
    qt_version=$(installed_version qt6-base-dev)
    squish_version=$(candidate_version libsquish-dev)
    qt_source=$(source_folder qt6-base "$qt_version")
    squish_source=$(source_folder libsquish "$squish_version")
    deflate_version=$(candidate_version libdeflate-dev)
    deflate_source=$(source_folder libdeflate "$deflate_version")
    local archive_version zlib_version zlib_upstream lzma_version bzip2_version
    archive_version=$(candidate_source_version libarchive-dev)
    zlib_version=$(candidate_source_version zlib1g-dev)
    lzma_version=$(candidate_source_version liblzma-dev)
    bzip2_version=$(candidate_source_version libbz2-dev)
    zlib_upstream=${zlib_version#*:}
    zlib_upstream=${zlib_upstream%-*}
    zlib_upstream=${zlib_upstream%.dfsg}
    gcc_package=$(runtime_package libstdc++-6.dll)
    pthread_package=$(runtime_package libwinpthread-1.dll)
    mkdir -p "$notes"
    cp "$root/LICENSE" "$stage/LICENSE"
    cp "$qt_source/LICENSES/LGPL-3.0-only.txt" "$notes/LGPL-3.0.txt"
    cp "$qt_source/LICENSES/GPL-3.0-only.txt" "$notes/GPL-3.0.txt"
    cp "$qt_source/debian/copyright" "$notes/Qt-copyright.txt"
    cp "$squish_source/debian/copyright" "$notes/libsquish-copyright.txt"
    cp "$deflate_source/debian/copyright" "$notes/libdeflate-copyright.txt"
    cp "$(source_folder libarchive "$archive_version")/debian/copyright" \
        "$notes/libarchive-copyright.txt"
    cp "$(source_folder zlib "$zlib_version")/debian/copyright" "$notes/zlib-copyright.txt"
    cp "$(source_folder xz-utils "$lzma_version")/debian/copyright" "$notes/xz-utils-copyright.txt"
    cp "$(source_folder bzip2 "$bzip2_version")/debian/copyright" "$notes/bzip2-copyright.txt"
    cp "/usr/share/doc/$gcc_package/copyright" "$notes/gcc-runtime-copyright.txt"
    cp "/usr/share/doc/$pthread_package/copyright" "$notes/mingw-w64-copyright.txt"
    local options
    options=$(printf '%s\n' "${qt_options[@]}" | fmt -w 92 | sed 's/^/    /')
    cat >"$notes/README.txt" <<EOF
Map Lens for Windows and what it redistributes
==============================================

Map Lens (maplens.exe, maplens-scan.exe) is under the MIT licence: LICENSE, beside the programs.
The other files of this folder belong to the libraries below, each under its own licence.

Qt ${qt_version%%+*} (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms\qwindows.dll,
styles\qwindowsvistastyle.dll) is used under the GNU Lesser General Public License version 3,
LGPL-3.0.txt, which adds to the GNU General Public License version 3, GPL-3.0.txt. Qt's copyright
holders and the licences of the libraries Qt carries inside (among them zlib, libpng, FreeType,
HarfBuzz, PCRE2 and double-conversion) are listed in Qt-copyright.txt.
Its source is Debian's source package qt6-base, version $qt_version, with Debian's patches:
    apt-get source qt6-base=$qt_version
    https://snapshot.debian.org/package/qt6-base/$qt_version/
built for 64-bit Windows by Debian's MinGW-w64 GCC with posix threads
(g++-mingw-w64-x86-64-posix $(installed_version g++-mingw-w64-x86-64-posix)) and Qt's CMake
build, with these options:
$options
The Qt libraries are separate DLLs: the same Qt version built from that source, with changes of
your own, can take their place.

libsquish ${squish_version%-*}, built into both programs, is under the MIT licence:
libsquish-copyright.txt. Its source is Debian's source package libsquish, version $squish_version.

libdeflate ${deflate_version%-*}, built into both programs, is under the MIT licence:
libdeflate-copyright.txt. Its source is Debian's source package libdeflate, version
$deflate_version.

libarchive ${archive_version%-*}, built into both programs, reads the zip, 7z and rar packs. It
is under a BSD licence (two clauses), some of its files under others of their own:
libarchive-copyright.txt. Its source is Debian's source package libarchive, version
$archive_version. It is built with these three, built into both programs too:

zlib $zlib_upstream (deflate) is under the zlib licence: zlib-copyright.txt. Its source is
Debian's source package zlib, version $zlib_version.

liblzma ${lzma_version%-*} (LZMA and LZMA2) is in the public domain: xz-utils-copyright.txt. Its
source is Debian's source package xz-utils, version $lzma_version.

libbz2 ${bzip2_version%-*} (bzip2) is under a BSD-style licence: bzip2-copyright.txt. Its source
is Debian's source package bzip2, version $bzip2_version.

The MinGW-w64 GCC run-time libraries (libstdc++-6.dll, libgcc_s_seh-1.dll, libgomp-1.dll) are
under the GNU General Public License version 3 (GPL-3.0.txt) with the GCC Runtime Library
Exception, version 3.1, whose text is in gcc-runtime-copyright.txt, the copyright file of
Debian's package $gcc_package $(installed_version "$gcc_package").

winpthreads (libwinpthread-1.dll) and the MinGW-w64 start-up code built into the programs are
under the MinGW-w64 project's own licences, in mingw-w64-copyright.txt, the copyright file of
Debian's package $pthread_package $(installed_version "$pthread_package"). winpthreads' own is
the entry "mingw-w64-libraries/winpthreads/*", the MIT ("expat") licence, with pthread.h under
a BSD licence.
EOF
    local file
    for file in "$stage/LICENSE" "$notes"/*.txt; do
        sed -i 's/\r*$/\r/' "$file"
    done
}

# Libraries of Windows 10 and 11 themselves, as the programs and Qt name them.
is_system_dll() {
    case "${1,,}" in
        kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | \
            oleaut32.dll | comdlg32.dll | imm32.dll | winmm.dll | ws2_32.dll | version.dll | \
            netapi32.dll | userenv.dll | uxtheme.dll | dwmapi.dll | shcore.dll | d3d9.dll | \
            d3d11.dll | d3d12.dll | dxgi.dll | dwrite.dll | d2d1.dll | opengl32.dll | setupapi.dll | \
            wtsapi32.dll | msvcrt.dll | mpr.dll | authz.dll | crypt32.dll | bcrypt.dll | \
            shlwapi.dll | api-ms-win-*.dll)
            return 0 ;;
    esac
    return 1
}

# The wine of these runs: a scratch prefix in the build folder, no display, no downloads, the
# libraries of Qt and the MinGW run time on the search path.
wine_environment() {
    export WINEPREFIX=$build/wine-prefix
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
    local folders=("$qt_prefix/bin") dll
    while read -r dll; do folders+=("$(dirname "$dll")"); done < <(runtime_dlls)
    local path="" folder
    for folder in "${folders[@]}"; do
        path+="Z:${folder//\//\\};"
    done
    export WINEPATH=$path
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Making the Wine prefix $WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        # Wine keeps QT_QPA_PLATFORM of the Unix environment from Windows programs: the tests'
        # offscreen platform is set in the prefix's own environment instead.
        wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f >/dev/null 2>&1
        wineserver -w  # the registry files are written when the server ends
    fi
}

run_tests() {
    wine_environment
    local status=0
    # A program killed under Wine leaves its console host behind, and the host keeps the output
    # it inherited open: ctest would wait for that pipe for ever. The kill test therefore runs on
    # its own, its output in a file.
    ctest --test-dir "$build" --output-on-failure -j2 -E '^cache_kill_test$' || status=$?
    local log=$build/cache_kill_test.log
    echo "cache_kill_test (on its own; output in $log)"
    wine "$build/tests/cli/cache_kill_test.exe" >"$log" 2>&1 || { tail -40 "$log"; status=1; }
    wineserver -k || true
    return $status
}

