#!/usr/bin/env bash
# `cmake --install` into a prefix of its own: every file in its place, and the installed program
# keeps its files in the user's data folder (made on its first start) and writes nothing into the
# installation, nor beside itself, nor in the folder it was started from.
# Usage: install_layout_test.sh BUILD_FOLDER APP_ID
set -euo pipefail
build=$1 id=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
program=""
cleanup() {
    [ -z "$program" ] || kill "$program" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null

expected=(
    bin/maplens bin/maplens-scan
    "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
    "share/mime/packages/$id.xml" "share/thumbnailers/$id.thumbnailer"
    share/man/man1/maplens.1.gz share/man/man1/maplens-scan.1.gz
    share/maplens/maps/BR-Nebula.ut2 share/maplens/maps/CTF-Glacier.ut2
    share/maplens/maps/DM-Sunset.ut2 share/maplens/maps/DOM-Quarry.ut2
    share/doc/maplens/copyright share/doc/maplens/changelog.Debian.gz
)
for size in 16 22 24 32 48 64 128 256; do
    icon="share/icons/hicolor/${size}x${size}/apps/$id.png"
    expected+=("$icon")
    file -b "$prefix/$icon" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
        fail "$icon: $(file -b "$prefix/$icon")"
done
head -n 1 "$prefix/share/doc/maplens/copyright" |
    grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "the copyright file is not in the machine-readable format"
grep -qx "Copyright: 2026 The Map Lens authors" "$prefix/share/doc/maplens/copyright" ||
    fail "the copyright holder"
# Read whole before matching: a reader that stops early would end the writer with SIGPIPE, which
# pipefail counts as a failure.
changelog=$(gzip -dc "$prefix/share/doc/maplens/changelog.Debian.gz")
[[ "$changelog" == "maplens ("* ]] || fail "the Debian changelog"
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$installed" = "$wanted" ] || fail "installed files differ:
$(diff <(echo "$wanted") <(echo "$installed"))"

help=$("$prefix/bin/maplens-scan" --help) || fail "the installed maplens-scan --help"
grep -q "maplens-scan thumbnail -s SIZE INPUT OUTPUT" <<<"$help" || fail "the installed maplens-scan"

# The installed program, started by a user with a home of their own from an empty folder.
before=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
mkdir -p "$work/home" "$work/cwd" "$work/run"
chmod 700 "$work/run"
(cd "$work/cwd" && exec env -u XDG_DATA_HOME HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    QT_QPA_PLATFORM=offscreen "$prefix/bin/maplens") &
program=$!
data="$work/home/.local/share/maplens"
# The program's start takes a moment on an idle machine and many times longer on a busy one.
limit=300
deadline=$((SECONDS + limit))
while [ ! -d "$data/MapsDDS" ] && [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$program" 2>/dev/null || fail "the installed program ended at start"
    sleep 0.1
done
[ -d "$data/MapsDDS" ] || fail "no MapsDDS in the user's data folder"

# A second start ends at once, as the first runs.
(cd "$work/cwd" && env -u XDG_DATA_HOME HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    QT_QPA_PLATFORM=offscreen timeout "$limit" "$prefix/bin/maplens") || fail "the second start"
kill -TERM "$program"
wait "$program" || true
program=""

after=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the installation changed:
$(diff <(echo "$before") <(echo "$after"))"
[ -z "$(ls -A "$work/cwd")" ] || fail "files in the folder it was started from: $(ls -A "$work/cwd")"
home_files=$(cd "$work/home" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$home_files" = "./.local ./.local/share ./.local/share/maplens ./.local/share/maplens/MapsDDS " ] ||
    fail "unexpected files in the home folder: $home_files"
echo "install layout: ok"
