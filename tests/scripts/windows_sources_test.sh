#!/usr/bin/env bash
# The Windows build's first steps on a machine that never built it: apt knows no deb-src entry and
# the library cache is empty. source_folder adds the entries, fetches a source package from the
# archive and prints its folder, exactly one existing folder and nothing else, and a second call
# keeps what the first fetched, also where the binary package is a rebuild of its source.
# apt runs in a scratch configuration of the test's own: the machine's deb entries without any
# deb-src, and a copy of the machine's package lists, so that the machine's apt is not changed.
# Needs Debian's archive (two small source packages, libsquish and bzip2).
# Usage: windows_sources_test.sh CHECKOUT
set -euo pipefail
checkout=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d \
    lists Dir::State::lists/d)"
# The machine's apt sources and package lists as they are before the test.
machine_state() {
    (cat "$list" "$parts"* 2>/dev/null; ls -l "$parts") | md5sum
}
before=$(machine_state)

# The scratch apt: the deb entries of the machine, the deb-src entries left out.
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
if [ -f "$list" ]; then
    grep -v '^[[:space:]]*deb-src[[:space:]]' "$list" >"$work/apt/sources.list" || true
else
    : >"$work/apt/sources.list"
fi
for f in "$parts"*.list; do
    [ -f "$f" ] || continue
    grep -v '^[[:space:]]*deb-src[[:space:]]' "$f" >"$work/apt/sources.list.d/${f##*/}" || true
done
for f in "$parts"*.sources; do
    [ -f "$f" ] || continue
    case "$f" in */maplens-deb-src.sources) continue ;; esac
    # Each entry keeps its types but deb-src; an entry of sources only goes.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         {
             n = split($0, lines, "\n"); out = ""; keep = 1
             for (i = 1; i <= n; i++) {
                 l = lines[i]
                 if (tolower(l) ~ /^types:/) {
                     gsub(/[[:space:]]deb-src/, "", l)
                     if (l !~ /[[:space:]]deb([[:space:]]|$)/) keep = 0
                 }
                 out = out l "\n"
             }
             if (keep) printf "%s\n", out
         }' "$f" >"$work/apt/sources.list.d/${f##*/}"
done
find "$lists" -maxdepth 1 -type f ! -name lock -exec cp -t "$work/apt/lists" {} +
cat >"$work/apt/apt.conf" <<CONF
Dir::Etc::sourcelist "$work/apt/sources.list";
Dir::Etc::sourceparts "$work/apt/sources.list.d";
Dir::State::lists "$work/apt/lists";
Dir::Cache "$work/apt/cache";
APT::Sandbox::User "root";
CONF
export APT_CONFIG=$work/apt/apt.conf XDG_CACHE_HOME=$work/cache

cd "$checkout"
source tools/windows/common.sh
sudo=""  # the scratch configuration is the test's own
! apt-cache showsrc libsquish 2>/dev/null | grep -q '^Package:' ||
    fail "the scratch apt knows sources before the test"

version=$(candidate_version libsquish-dev)
[ -n "$version" ] || fail "no candidate version of libsquish-dev"
folder=$(source_folder libsquish "$version") || fail "source_folder failed"
echo "source_folder printed: $folder"
[ "$(printf '%s\n' "$folder" | wc -l)" -eq 1 ] || fail "more than one line"
[ -d "$folder" ] || fail "not a folder"
case "$folder" in "$cache"/src/*) ;; *) fail "not in the library cache $cache" ;; esac
[ "$(dpkg-parsechangelog -l "$folder/debian/changelog" -S Version)" = "$version" ] ||
    fail "the folder does not hold libsquish $version"
added=$work/apt/sources.list.d/maplens-deb-src.sources
[ -f "$added" ] || fail "no deb-src entries were added"
! grep -i '^types:' "$added" | grep -qv '^Types: deb-src$' || fail "entries other than deb-src added"

# Once added, apt knows the sources of any package, even one with several source records.
ensure_sources libarchive 2>"$work/ensure.log"
! grep -q "Adding" "$work/ensure.log" || fail "the deb-src entries were added again for libarchive"

# A second run finds the folder and keeps it.
touch "$folder/kept"
again=$(source_folder libsquish "$version") || fail "the second source_folder failed"
[ "$again" = "$folder" ] || fail "the second call printed $again"
[ -e "$folder/kept" ] || fail "the second call fetched the source again"

# A binary-only rebuild (libbz2-dev 1.0.8-5+b1 of bzip2 1.0.8-5): the source's version is the
# one fetched and found again, or every run would fetch it anew.
binary_version=$(candidate_version libbz2-dev)
version=$(candidate_source_version libbz2-dev)
echo "libbz2-dev $binary_version is built from bzip2 $version"
case "$binary_version" in
    *+b[0-9]*) [ "$version" = "${binary_version%+b*}" ] ||
        fail "libbz2-dev $binary_version taken for a rebuild of bzip2 $version" ;;
esac
folder=$(source_folder bzip2 "$version") || fail "source_folder of bzip2 failed"
[ "$(dpkg-parsechangelog -l "$folder/debian/changelog" -S Version)" = "$version" ] ||
    fail "the folder does not hold bzip2 $version"
touch "$folder/kept"
[ "$(source_folder bzip2 "$version")" = "$folder" ] || fail "the second call of bzip2 differs"
[ -e "$folder/kept" ] || fail "the second call fetched bzip2 again"

[ "$(machine_state)" = "$before" ] || fail "the machine's apt sources changed"
echo "Windows sources: ok"
