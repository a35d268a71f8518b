#!/usr/bin/env bash
# The whole Windows program under Wine on a virtual display, as a player meets it: unpacked from
# dist/maplens-windows-x64.zip into C:\MapLens of a scratch prefix, with sample maps beside it,
# and the game "installed" in C:\UT2003 (a stand-in that records how it was started, and the
# installation entry where the game's 32-bit installer writes it).
#   1. The first start lists the program's folder; a click on a row shows the map's screenshot
#      and fills its cache entry; EXIT saves katalog.ini and ends the program.
#   2. With the game's Maps folder and the options of the example launch in katalog.ini, a click
#      on the map and on PLAY start the game with exactly the example's command line, in the
#      game's System folder, and the program ends.
#   3. With UT2003's entry gone and only UT2004's (naming the game's root folder, C:\UT2004), the
#      same clicks on a map of UT2004's Maps folder start UT2004 the same way.
# Screenshots of each step are kept in build-windows/window-test. Needs a finished
# tools/build.sh windows. Usage: tools/windows/window_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/windows/common.sh

packages=(wine wine64 xvfb xauth xdotool imagemagick unzip)
install_missing
zip=$root/dist/maplens-windows-x64.zip
[ -f "$zip" ] || { echo "No $zip yet: run tools/build.sh windows first" >&2; exit 1; }

out=$build/window-test
rm -rf "$out"
mkdir -p "$out"
export WINEPREFIX=$out/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset WINEPATH
echo "Making the Wine prefix $WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w

drive_c=$WINEPREFIX/drive_c
unzip -q "$zip" -d "$drive_c"
program=$drive_c/MapLens
# The sample maps are drawn by the Windows build of the sample tool, which needs Qt's libraries.
WINEPATH='C:\MapLens' wine "$build/tools/samples/maplens-sample-maps.exe" 'C:\MapLens' >/dev/null
mkdir -p "$drive_c/UT2003/System" "$drive_c/UT2003/Maps"
cp "$build/tests/platform/maplens_game_stand_in.exe" "$drive_c/UT2003/System/ut2003.exe"
cp "$program/DM-Sunset.ut2" "$drive_c/UT2003/Maps/DM-Example.ut2"
wine reg add 'HKLM\Software\Wow6432Node\Unreal Technology\Installed Apps\UT2003' \
    /v Folder /t REG_SZ /d 'C:\UT2003\System' /f >/dev/null
# The successor game, entered only for step 3.
mkdir -p "$drive_c/UT2004/System" "$drive_c/UT2004/Maps"
cp "$build/tests/platform/maplens_game_stand_in.exe" "$drive_c/UT2004/System/UT2004.exe"
cp "$program/DM-Sunset.ut2" "$drive_c/UT2004/Maps/DM-Example.ut2"
wineserver -w

# The rest runs on the virtual display; the steps report through the files they leave.
xvfb-run -a -s "-screen 0 800x600x24" bash -s -- "$out" "$program" "$drive_c" <<'DISPLAYED'
set -euo pipefail
out=$1 program=$2 drive_c=$3
title='Map Lens 1.2 Beta - by'
fail() { echo "window test: $*" >&2; import -window root "$out/failed.png"; exit 1; }

# How long a step waits for the program (its window, its files, its end) or the game, in seconds:
# under Wine on a machine whose cores other builds share, many times longer than on an idle one.
# A step that succeeds ends its wait at once.
limit=300

# Waits up to $limit seconds for the command $1 to succeed.
wait_for() {
    local deadline=$((SECONDS + limit))
    until eval "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Starts the program and prints its window.
start() {
    wine 'C:\MapLens\maplens.exe' >>"$out/wine.log" 2>&1 &
    echo $! >"$out/pid"
    local window=""
    wait_for 'window=$(xdotool search --name "^$title" 2>/dev/null | head -1); [ -n "$window" ]' ||
        fail "the window did not appear"
    sleep 2  # the start-up fills the list after the window shows
    echo "$window"
}

# Clicks at a point ($2, $3) of the window $1's client area, in pixels, until the command $4
# succeeds, for up to $limit seconds. The window takes clicks once its start-up is done: a click
# that comes too early is repeated every ten seconds.
click_until() {
    local deadline=$((SECONDS + limit)) i
    while [ "$SECONDS" -lt "$deadline" ]; do
        xdotool mousemove --window "$1" "$2" "$3" click 1 2>/dev/null || true
        for ((i = 0; i < 100; ++i)); do
            if eval "$4"; then return 0; fi
            sleep 0.1
        done
    done
    return 1
}

# The map list's row n, and the PLAY button, in pixels (the layout's twips / 15).
row_x=128
row_y() { echo $((40 + 16 * $1 + 8)); }
play_x=510 play_y=442
exit_x=40 exit_y=442

# 1. First start: the program's folder with its four sample maps, in name order.
window=$(start)
import -window root "$out/1-first-start.png"
# The third map: DM-Sunset, one DXT1 screenshot.
click_until "$window" "$row_x" "$(row_y 2)" \
    '[ -f "$program/MapsDDS/DM-Sunset.inf" ] && [ -f "$program/MapsDDS/DM-Sunset_0.dds" ]' ||
    fail "a click on DM-Sunset's row filled no cache entry"
sleep 1
import -window root "$out/2-row-clicked.png"
click_until "$window" "$exit_x" "$exit_y" '! kill -0 $(cat "$out/pid") 2>/dev/null' ||
    fail "EXIT did not end the program"
[ -f "$program/katalog.ini" ] || fail "EXIT saved no katalog.ini"
echo "first start: the folder listed, a click showed DM-Sunset, katalog.ini saved"

# 2. The game's Maps folder and the example's options, as a player would have left them.
printf '%s\r\n' 'C:\UT2003\Maps' ' 3 ' 7 0 20 25 0 ' 1 ' ' 0 ' ' 1 ' ' 0 ' ' 1 ' \
    >"$program/katalog.ini"
window=$(start)
import -window root "$out/3-game-maps.png"
click_until "$window" "$row_x" "$(row_y 0)" '[ -f "$program/MapsDDS/DM-Example.inf" ]' ||
    fail "DM-Example was not selected"
sleep 1
import -window root "$out/4-example-selected.png"
record=$drive_c/UT2003/System/started.txt
click_until "$window" "$play_x" "$play_y" '[ -f "$record" ]' || fail "PLAY started no game"
wait_for '! kill -0 $(cat "$out/pid") 2>/dev/null' || fail "the program did not end after PLAY"
echo "PLAY: the game started and the program ended"

# 3. Only UT2004 installed, its entry naming the game's root folder.
wine reg delete 'HKLM\Software\Wow6432Node\Unreal Technology\Installed Apps\UT2003' /f \
    >/dev/null 2>&1
wine reg add 'HKLM\Software\Unreal Technology\Installed Apps\UT2004' \
    /v Folder /t REG_SZ /d 'C:\UT2004' /f >/dev/null 2>&1
# The cache entry of step 2's DM-Example goes, so that its fill tells that the row was selected.
rm -f "$program/MapsDDS/DM-Example"*
printf '%s\r\n' 'C:\UT2004\Maps' ' 3 ' 7 0 20 25 0 ' 1 ' ' 0 ' ' 1 ' ' 0 ' ' 1 ' \
    >"$program/katalog.ini"
window=$(start)
import -window root "$out/5-ut2004-maps.png"
click_until "$window" "$row_x" "$(row_y 0)" '[ -f "$program/MapsDDS/DM-Example.inf" ]' ||
    fail "DM-Example of UT2004 was not selected"
record=$drive_c/UT2004/System/started.txt
click_until "$window" "$play_x" "$play_y" '[ -f "$record" ]' || fail "PLAY started no UT2004"
wait_for '! kill -0 $(cat "$out/pid") 2>/dev/null' ||
    fail "the program did not end after PLAY of UT2004"
echo "PLAY with UT2004's entry alone: the game started and the program ended"
DISPLAYED

# The stand-in's record, UTF-16: the command line, a line feed, the working folder.
expected='C:\UT2003\System\ut2003.exe C:\UT2003\Maps\DM-Example.ut2?game=XGame.xDeathMatch?NumBots=7?Difficulty=3?MaxLives=0?TimeLimit=20?GoalScore=25?AllowTaunts=True?ForceRespawn=False?WeaponStay=True?PlayersMustBeReady=False?Translocator=True'
record=$(iconv -f UTF-16LE -t UTF-8 "$drive_c/UT2003/System/started.txt")
line=$(sed -n 1p <<<"$record")
folder=$(sed -n 2p <<<"$record")
wineserver -k || true
if [ "$line" != "$expected" ]; then
    printf 'window test: the game got\n  %s\ninstead of\n  %s\n' "$line" "$expected" >&2
    exit 1
fi
if [ "${folder,,}" != 'c:\ut2003\system' ]; then
    echo "window test: the game started in $folder, not in C:\\UT2003\\System" >&2
    exit 1
fi
ut2004=$(iconv -f UTF-16LE -t UTF-8 "$drive_c/UT2004/System/started.txt")
expected=${expected//C:\\UT2003\\System\\ut2003.exe/C:\\UT2004\\System\\UT2004.exe}
expected=${expected//C:\\UT2003\\Maps/C:\\UT2004\\Maps}
if [ "$(sed -n 1p <<<"$ut2004")" != "$expected" ]; then
    printf 'window test: UT2004 got\n  %s\ninstead of\n  %s\n' "$(sed -n 1p <<<"$ut2004")" \
        "$expected" >&2
    exit 1
fi
if [ "$(sed -n 2p <<<"$ut2004" | tr '[:upper:]' '[:lower:]')" != 'c:\ut2004\system' ]; then
    echo "window test: UT2004 started in $(sed -n 2p <<<"$ut2004"), not in C:\\UT2004\\System" >&2
    exit 1
fi
echo "window test passed: the game got the example's line, in C:\\UT2003\\System;" \
    "UT2004's entry alone started UT2004 the same way, in C:\\UT2004\\System"
echo "screenshots in ${out#$root/}"
