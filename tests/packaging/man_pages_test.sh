#!/usr/bin/env bash
# The manual pages: maplens-scan's says every line of `maplens-scan --help`, word for word; both
# pages format without a warning; maplens's names the files the program keeps and where.
# Usage: man_pages_test.sh MAPLENS_SCAN MAN_FOLDER
set -euo pipefail
scan=$1 man=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

for page in maplens maplens-scan; do
    [ -s "$man/$page.1.gz" ] || fail "$page.1.gz is missing"
    warnings=$(zcat "$man/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff on $page.1"
    [ -z "$warnings" ] || fail "$page.1: $warnings"
done

# The page as a reader sees it, on one line, blanks folded.
render() { zcat "$1" | MANWIDTH=200 man -l - 2>/dev/null | col -bx | tr -s '[:space:]' ' '; }
page=$(render "$man/maplens-scan.1.gz")
missing=0
while IFS= read -r line; do
    line=$(printf '%s' "$line" | tr -s ' ' ' ' | sed 's/^ //; s/ $//')
    [ -n "$line" ] && [ "$line" != "Usage:" ] || continue
    case "$page" in
        *"$line"*) ;;
        *) echo "not in maplens-scan.1: $line" >&2; missing=1 ;;
    esac
done < <("$scan" --help)
[ "$missing" -eq 0 ] || fail "maplens-scan.1 differs from maplens-scan --help"

page=$(render "$man/maplens.1.gz")
for words in "maplens [MAP.ut2 | PACK]" "dropped on the window" MapsDDS katalog.ini '$XDG_DATA_HOME/maplens/' \
             "~/.local/share/maplens/" "share/maplens/maps/" WINEPREFIX "maplens-scan(1)"; do
    case "$page" in
        *"$words"*) ;;
        *) fail "maplens.1 does not say $words" ;;
    esac
done
echo "manual pages: ok"
