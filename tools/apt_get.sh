# shellcheck shell=bash
# apt-get for the build scripts, sourced by them: as root (through sudo when not run as root),
# without questions, and waiting for another package manager to let go of apt's and dpkg's locks
# instead of failing at once. A player's machine runs unattended upgrades now and then, and a
# second build may be installing too.
#
# apt-get waits for dpkg's lock itself (DPkg::Lock::Timeout), but not for the lock of the package
# lists (apt-get update) or of the downloaded archives: a run that stopped on one of those is
# tried again until the same limit has passed.

apt_lock_seconds=${MAPLENS_APT_LOCK_SECONDS:-600}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

apt_get() {
    local deadline=$((SECONDS + apt_lock_seconds)) errors status waited=0
    errors=$(mktemp)
    while :; do
        status=0
        $sudo env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout="$apt_lock_seconds" "$@" 2>"$errors" || status=$?
        if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$errors" ||
            [ "$SECONDS" -ge "$deadline" ]; then
            break
        fi
        [ "$waited" -eq 1 ] || echo "Waiting for another package manager to finish (apt-get $1)" >&2
        waited=1
        sleep 5
    done
    cat "$errors" >&2
    rm -f "$errors"
    return "$status"
}
