#!/usr/bin/env bash
# run_browser_test.sh WORK MAPLENS_SCAN FIXTURE_MAPS CHROMIUM: installs the test's npm packages
# into WORK from the lock file (playwright-core, which downloads no browser), writes the fixture
# maps and their gallery, and runs gallery_browser_test.mjs against Debian's Chromium.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$1" scan="$2" fixture="$3" chromium="$4"
mkdir -p "$work"
cp "$here/package.json" "$here/package-lock.json" "$here"/*.mjs "$work/"
cd "$work"
# npm ci starts from nothing each time; skip it while the installed packages match the lock.
if ! cmp -s package-lock.json node_modules/.installed-lock 2>/dev/null; then
    npm ci --no-audit --no-fund --loglevel=error
    cp package-lock.json node_modules/.installed-lock
fi
rm -rf maps gallery
"$fixture" maps
# Through the shell's glob: the hostile map's file name is no UTF-8, and stays its bytes.
"$scan" gallery --out gallery maps/*.ut2 > gallery-report.txt
exec node gallery_browser_test.mjs "$chromium" "$work/gallery" "$work"
