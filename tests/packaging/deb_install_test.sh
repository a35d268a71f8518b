#!/usr/bin/env bash
# The Debian package as a user gets it: installed on this machine with apt-get, the installed
# programs used by a user who is not root, with a home of their own, under a virtual display and
# a session bus of their own (deb_user_session.sh); then removed again, leaving nothing behind.
# Run by tools/build.sh test after the package is built: as root on a throwaway machine (CI), or
# through sudo, as the rest of build.sh.
# Usage: deb_install_test.sh PACKAGE.deb BUILD_FOLDER
set -euo pipefail
deb=$(realpath "$1")
build=$(realpath "$2")
sample_maps="$build/tools/samples/maplens-sample-maps"
# MAPLENS_APP_ID and MAPLENS_MIME_TYPE of the build.
source "$build/packaging/names.sh"
id=$MAPLENS_APP_ID type=$MAPLENS_MIME_TYPE
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
# apt_get: apt-get through sudo when not root, waiting for another package manager's locks.
source "$here/../../tools/apt_get.sh"

# One run at a time on a machine: the package is installed for the whole system. The lock file
# is opened for reading, so that any user can take the lock whoever made the file. Another run
# takes a few minutes, many more on a busy machine.
lock=/tmp/maplens-deb-install-test.lock
[ -e "$lock" ] || : > "$lock"
exec 9< "$lock"
flock -w 1800 9 || fail "another install test held $lock for half an hour"
if dpkg-query -W -f='${Status}' maplens 2>/dev/null | grep -q "ok installed"; then
    # A player's own installation is not the test's to replace or remove.
    echo "SKIPPED: maplens is installed on this machine; the install test runs where it is not" \
        "(apt-get remove maplens first to run it)"
    exit 0
fi

work=$(mktemp -d /tmp/maplens-deb-test.XXXXXX)
installed=0
cleanup() {
    if [ "$installed" -eq 1 ]; then
        apt_get remove -y -qq maplens > /dev/null 2>&1 || true
    fi
    $sudo rm -rf "$work"
}
trap cleanup EXIT

# The user: root lends the run to nobody; anyone else runs it as themselves.
if [ "$(id -u)" -eq 0 ]; then
    as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
    owner=65534:65534
else
    as_user() { "$@"; }
    owner=""
fi
home="$work/home"
mkdir -p "$home/Maps" "$work/run" "$work/cwd"
"$sample_maps" "$home/Maps" > /dev/null
cp "$home/Maps/DM-Sunset.ut2" "$home/Maps/DM-Example.ut2"
cp "$here/deb_user_session.sh" "$work/"
chmod 755 "$work" "$work/deb_user_session.sh"
chmod 700 "$work/run"
[ -z "$owner" ] || chown -R "$owner" "$home" "$work/run" "$work/cwd"

echo "Installing $deb"
apt_get install -y -qq "$deb" > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
installed=1
files=$(dpkg-query -L maplens)
for path in /usr/bin/maplens /usr/bin/maplens-scan "/usr/share/applications/$id.desktop" \
            "/usr/share/metainfo/$id.metainfo.xml" "/usr/share/mime/packages/$id.xml" \
            "/usr/share/thumbnailers/$id.thumbnailer" "/usr/share/icons/hicolor/256x256/apps/$id.png" \
            /usr/share/maplens/maps/DM-Sunset.ut2 /usr/share/man/man1/maplens.1.gz \
            /usr/share/man/man1/maplens-scan.1.gz /usr/share/doc/maplens/copyright \
            /usr/share/doc/maplens/changelog.Debian.gz; do
    grep -qx "$path" <<< "$files" || fail "the package does not install $path"
done
touch "$work/installed"

echo "Running the installed programs as user $(as_user id -un 2>/dev/null || as_user id -u)"
as_user env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$work/run" \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    dbus-run-session -- bash "$work/deb_user_session.sh" "$work/cwd" "$id" "$type" ||
    fail "the user's session"

# Nothing was written into the installation.
dpkg --verify maplens || fail "the installed files changed"
while read -r path; do
    if [ -d "$path" ]; then
        changed=$(find "$path" -maxdepth 1 -newer "$work/installed" -print -quit)
        [ -z "$changed" ] || fail "written into the installation: $changed"
    fi
done <<< "$files"

echo "Removing maplens"
apt_get remove -y -qq maplens > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove"; }
installed=0
while read -r path; do
    [ -d "$path" ] || [ ! -e "$path" ] || fail "left behind: $path"
done <<< "$files"
[ ! -e /usr/share/maplens ] || fail "left behind: /usr/share/maplens"
found=$(XDG_DATA_HOME="$work/none" mimetype --brief "$home/Maps/DM-Example.ut2")
[ "$found" != "$type" ] || fail "the file type outlives the package"
echo "Debian package: ok"
