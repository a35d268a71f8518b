#!/usr/bin/env bash
# The files that make Map Lens a desktop application pass the checkers the desktops use, and the
# file type of map packages recognises the sample maps by their name, in any letter case, and no
# other package of the engine.
# The file types of the engine's installers and compressed packages know them by name, and the
# thumbnailer takes compressed maps.
# Usage: desktop_files_test.sh DESKTOP_FOLDER SAMPLE_MAPS_FOLDER APP_ID MIME_TYPE UMOD_TYPE
#        UZ2_TYPE UZ2_MAP_TYPE
set -euo pipefail
desktop=$1 samples=$2 id=$3 type=$4 umod_type=$5 uz2_type=$6 uz2_map_type=$7
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop-file-validate "$desktop/$id.desktop" || fail "desktop entry"
grep -qx "Exec=maplens %f" "$desktop/$id.desktop" || fail "the desktop entry opens a file"
# Maps and the packs the window opens as its place; the archives' types are the system's own,
# listed for "Open with" only.
grep -qx "MimeType=$type;$umod_type;$uz2_type;$uz2_map_type;application/zip;application/x-7z-compressed;application/vnd.rar;application/x-rar;" \
    "$desktop/$id.desktop" || fail "the desktop entry's file types"
grep -qx "Icon=$id" "$desktop/$id.desktop" || fail "the desktop entry's icon"

appstreamcli validate --no-net "$desktop/$id.metainfo.xml" || fail "AppStream metadata"

thumbnailer="$desktop/$id.thumbnailer"
grep -qx "Exec=maplens-scan thumbnail -s %s %i %o" "$thumbnailer" || fail "thumbnailer command"
grep -qx "MimeType=$type;$uz2_map_type;" "$thumbnailer" || fail "thumbnailer file types"

# The file type in a database of its own, beside the system's.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/mime/packages"
cp "$desktop/$id.xml" "$work/data/mime/packages/"
update-mime-database "$work/data/mime" || fail "update-mime-database"
export XDG_DATA_HOME="$work/data" XDG_DATA_DIRS=/usr/share

check() {  # check WHY EXPECTED FILE [mimetype options]
    local why=$1 expected=$2 file=$3
    shift 3
    local found
    found=$(mimetype --brief "$@" "$file")
    [ "$found" = "$expected" ] || fail "$why: $file is $found, not $expected"
}
for map in "$samples"/*.ut2; do
    check "by name" "$type" "$map"
done
# A package named in capitals is one too.
cp "$samples/DM-Sunset.ut2" "$work/DM-LOUD.UT2"
check "capitals" "$type" "$work/DM-LOUD.UT2"
# The other packages of the engine start with the same package tag and are no maps, by their
# name or by their bytes; nor is a map's copy without an extension.
for other in Textures.utx Sounds.uax Code.u Meshes.usx Later.ut2004 package; do
    cp "$samples/DM-Sunset.ut2" "$work/$other"
    [ "$(mimetype --brief "$work/$other")" != "$type" ] || fail "$other is no map"
    [ "$(mimetype --brief --magic-only "$work/$other")" != "$type" ] || fail "$other's bytes"
done
# The engine's installers and compressed packages, by name; a compressed map is one of the
# compressed packages, and no map package itself.
for installer in Pack.umod PACK.UT2MOD Pack.ut4mod; do
    printf 'x' > "$work/$installer"
    check "installer" "$umod_type" "$work/$installer"
done
for compressed in DM-Sunset.ut2.uz2 DM-LOUD.UT2.UZ2; do
    printf 'x' > "$work/$compressed"
    check "compressed map" "$uz2_map_type" "$work/$compressed"
done
printf 'x' > "$work/Textures.utx.uz2"
check "compressed package" "$uz2_type" "$work/Textures.utx.uz2"
printf 'plain text\n' > "$work/notes"
found=$(mimetype --brief --magic-only "$work/notes")
[ "$found" != "$type" ] || fail "a text file is no map package"
echo "desktop files: ok"
