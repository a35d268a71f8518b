#!/usr/bin/env bash
# The build scripts' apt_get waits while another package manager holds apt's locks, and gives up
# once its limit has passed. apt runs in a scratch configuration of the test's own (no sources,
# package lists in a scratch folder), so that nothing of the machine's apt is touched and no
# network is needed; the other package manager is a process holding the lists' lock as apt
# takes it (fcntl).
# Usage: apt_lock_test.sh CHECKOUT
set -euo pipefail
checkout=$(realpath "$1")
work=$(mktemp -d)
holder=""
cleanup() {
    [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial"
: >"$work/sources.list"
cat >"$work/apt.conf" <<CONF
Dir::Etc::sourcelist "$work/sources.list";
Dir::Etc::sourceparts "$work/sources.list.d";
Dir::State::lists "$work/lists";
Dir::Cache "$work/cache";
APT::Sandbox::User "root";
CONF
export APT_CONFIG=$work/apt.conf

cd "$checkout"
source tools/apt_get.sh
sudo=""  # the scratch configuration is the test's own

# hold_lock SECONDS: holds the lists' lock for that long, in the background.
hold_lock() {
    rm -f "$work/held"
    perl -MFcntl -e '
        open(my $f, ">", $ARGV[0]) or die "open: $!";
        my $lock = pack("s s x4 q q i x4", F_WRLCK, SEEK_SET, 0, 0, 0);
        fcntl($f, F_SETLKW, $lock) or die "lock: $!";
        open(my $held, ">", $ARGV[1]); close($held);
        sleep($ARGV[2]);' "$work/lists/lock" "$work/held" "$1" &
    holder=$!
    for _ in $(seq 100); do [ -e "$work/held" ] && return; sleep 0.1; done
    fail "the lock holder did not take the lock"
}

# apt_get waits for the lock to be let go, then succeeds (apt-get update alone fails at once).
hold_lock 4
start=$SECONDS
apt_lock_seconds=120 apt_get update -qq ||
    fail "apt_get update failed although the lock was let go within its limit"
[ $((SECONDS - start)) -ge 2 ] || fail "apt_get update did not wait for the lock"
wait "$holder" || true

# A lock held beyond the limit: apt_get gives up, with apt's own message.
hold_lock 60
start=$SECONDS
if apt_lock_seconds=3 apt_get update -qq 2>"$work/errors"; then
    fail "apt_get update succeeded while its lists were locked"
fi
grep -q 'Could not get lock' "$work/errors" || fail "apt's message is missing: $(cat "$work/errors")"
[ $((SECONDS - start)) -ge 3 ] || fail "apt_get gave up before its limit"
[ $((SECONDS - start)) -lt 30 ] || fail "apt_get waited far beyond its limit"
echo "apt lock: ok"
