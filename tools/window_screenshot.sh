#!/usr/bin/env bash
# Starts the built program under a virtual X display, from a scratch program folder holding a
# few package names, and saves a screenshot of the screen: a look at the window against the
# skin's description. Needs xvfb-run and ImageMagick's import.
# Usage: tools/window_screenshot.sh <built maplens> <output.png>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <built maplens> <output.png>" >&2; exit 2; }
program="$(realpath "$1")"
output="$(realpath -m "$2")"

folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/maplens"
# The list shows names only; the files' contents are not read until a map is selected.
for name in CTF-Citadel DM-Antalus DM-Asbestos DM-Compressed DM-Gael DM-Inferno DM-Plunge \
            DM-TokaraForest BR-Anubis; do
    : > "$folder/$name.ut2"
done

xvfb-run -a -s "-screen 0 640x520x24" bash -c '
    "$1/maplens" &
    sleep 2
    import -window root "$2"
    kill $!
' _ "$folder" "$output"
echo "saved $output"
