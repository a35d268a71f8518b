#!/usr/bin/env bash
# The installed programs as a user meets them, run by deb_install_test.sh as a user who is not
# root, with a home of their own holding a few generated map packages in ~/Maps, under a virtual
# display and a session bus of their own:
#   the file type and its program; the first start on the sample maps, a click on one, a second
#   start that ends at once, EXIT; a map opened as a file manager opens it; a thumbnail from the
#   desktop's thumbnail service; and no file anywhere but where they belong.
# Usage: deb_user_session.sh EMPTY_FOLDER APP_ID MIME_TYPE
set -euo pipefail
cwd=$1 id=$2 type=$3
cd "$cwd"
maps="$HOME/Maps"
data="$HOME/.local/share/maplens"
fail() { echo "FAIL: $*" >&2; exit 1; }
# How long a step waits for another process (the program, its window, the thumbnail service) to
# do its part, in seconds. A machine whose cores other builds share takes many times longer than
# an idle one: on such a machine the thumbnail service, started by D-Bus with a fresh home, took
# half a minute to scan its plug-ins before it answered. A step that succeeds ends its wait at once.
limit=300

# wait_for SECONDS COMMAND...: true as soon as the command is, false when SECONDS have passed
# without it.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}
windows() { xdotool search --onlyvisible --name '^Map Lens ' 2> /dev/null || true; }
has_window() { [ -n "$(windows)" ]; }
# click_until SECONDS X Y COMMAND...: clicks at (X, Y) in the window until the command is true,
# for up to SECONDS. The window takes clicks once its first events are handled: a click that
# comes too early is repeated every ten seconds.
click_until() {
    local deadline=$((SECONDS + $1)) x=$2 y=$3 window
    shift 3
    while [ "$SECONDS" -lt "$deadline" ]; do
        window=$(windows | head -1)
        [ -z "$window" ] || xdotool mousemove --window "$window" "$x" "$y" click 1
        wait_for 10 "$@" && return 0
    done
    return 1
}
gone() { ! kill -0 "$1" 2> /dev/null; }
first_line() { head -n 1 "$data/katalog.ini" | tr -d '\r'; }
# Places in the window, in pixels: the first row of the map list and the EXIT button.
first_row=(128 48)
exit_button=(40 442)

[ "$(command -v maplens)" = /usr/bin/maplens ] || fail "maplens is not on the PATH"
# Read whole before matching: grep -q stops early, and the help is longer than one pipe write.
help=$(maplens-scan --help) || fail "maplens-scan --help"
grep -q "maplens-scan thumbnail" <<<"$help" || fail "maplens-scan --help"

# The desktop's view of map packages.
[ "$(xdg-mime query filetype "$maps/DM-Example.ut2")" = "$type" ] || fail "xdg-mime filetype"
[ "$(xdg-mime query default "$type")" = "$id.desktop" ] || fail "the program for map packages"

echo "first start"
maplens &
program=$!
wait_for "$limit" has_window || fail "no window"
[ -d "$data/MapsDDS" ] || fail "no MapsDDS in $data"
[ ! -e "$data/katalog.ini" ] || fail "settings before the first EXIT"
timeout "$limit" maplens || fail "a second start did not end"
[ "$(windows | wc -l)" -eq 1 ] || fail "two windows"

echo "a click on the first sample map"
click_until "$limit" "${first_row[@]}" test -e "$data/MapsDDS/BR-Nebula.inf" ||
    fail "the click on BR-Nebula cached nothing"
# Screenshots of 4 bytes a pixel are cached under the extension in capitals.
cached() { ls "$data/MapsDDS" | grep -q -i -x "$1"; }
wait_for "$limit" cached BR-Nebula_0.dds || fail "no screenshot of BR-Nebula"
click_until "$limit" "${exit_button[@]}" gone "$program" || fail "EXIT did not end the program"
wait "$program" || fail "the program ended with status $?"
[ "$(first_line)" = /usr/share/maplens/maps ] || fail "the saved folder: $(first_line)"

echo "a map opened as a file manager opens it"
maplens "$maps/DM-Example.ut2" &
program=$!
wait_for "$limit" test -e "$data/MapsDDS/DM-Example.inf" || fail "DM-Example was not selected"
wait_for "$limit" has_window || fail "no window"
click_until "$limit" "${exit_button[@]}" gone "$program" || fail "EXIT did not end the program"
wait "$program" || fail "the program ended with status $?"
[ "$(first_line)" = "$maps" ] || fail "the saved folder: $(first_line)"

echo "a thumbnail from the thumbnail service"
uri="file://$maps/DM-Example.ut2"
thumbnail="$HOME/.cache/thumbnails/normal/$(printf '%s' "$uri" | md5sum | cut -d' ' -f1).png"
# The service is started by this call (D-Bus activation): gdbus cannot read its interface before it
# is up, so the last argument, the handle to unqueue, is given its type (a bare 0 goes as int32).
gdbus call --session --timeout "$limit" --dest org.freedesktop.thumbnails.Thumbnailer1 \
    --object-path /org/freedesktop/thumbnails/Thumbnailer1 \
    --method org.freedesktop.thumbnails.Thumbnailer1.Queue \
    "['$uri']" "['$type']" normal default 'uint32 0' > /dev/null
wait_for "$limit" test -s "$thumbnail" || fail "no thumbnail in the user's thumbnail cache"
file -b "$thumbnail" | grep -q "^PNG image data, 128 x 64," ||
    fail "the thumbnail: $(file -b "$thumbnail")"

# The thumbnail service's own plugins keep a registry in the user's cache.
echo "where the files landed"
[ -z "$(ls -A "$cwd")" ] || fail "files in the folder the programs started from: $(ls -A "$cwd")"
unexpected=$(cd "$HOME" && find . -type f | sed 's|^\./||' | grep -v -E \
    -e '^Maps/[^/]+\.ut2$' \
    -e '^\.local/share/maplens/katalog\.ini$' \
    -e '^\.local/share/maplens/MapsDDS/(BR-Nebula|DM-Example)(_[0-9]+\.(dds|DDS)|\.inf)$' \
    -e '^\.cache/thumbnails/normal/[0-9a-f]{32}\.png$' \
    -e '^\.cache/gstreamer-1\.0/registry\.[^/]+\.bin$' || true)
[ -z "$unexpected" ] || fail "files where they do not belong: $unexpected"
echo "user session: ok"
