#!/usr/bin/env bash
# Fuzzing with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer (needs clang): every
# target listed in tests/fuzz/CMakeLists.txt, each starting from its kept corpus
# (tests/fuzz/corpus/TARGET) and the seeds our own writers make. The checkout is never written to
# except by `merge`; everything else happens under build-fuzz/.
#
#   tools/fuzz.sh short                     every target briefly (tools/build.sh test runs this);
#                                           MAPLENS_FUZZ_SECONDS shares out the whole run (60 s)
#   tools/fuzz.sh campaign TARGET CPU_SECS  one long run of TARGET at the lowest priority, until
#                                           it has had CPU_SECS seconds of processor time
#   tools/fuzz.sh merge TARGET              the campaign's finds and the kept corpus, minimized
#                                           into a new kept corpus (files up to MAX_KEPT bytes)
#   tools/fuzz.sh targets                   the targets' names
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
# Kept inputs larger than this are left out: the corpus lives in the repository.
max_kept=${MAPLENS_FUZZ_MAX_KEPT:-65536}

export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan_suppressions.txt"
export QT_QPA_PLATFORM=offscreen

# Builds the targets; called with its output hidden where only the target list is wanted, so that
# what it has to say goes to stderr.
configure() {
    command -v clang++ >/dev/null || { echo "clang++ not found: fuzzing skipped" >&2; exit 0; }
    CXX=clang++ cmake -S . -B "$build" -G Ninja -DMAPLENS_FUZZ=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build"
}

# The longest input of target $1, from the list the build writes.
max_len() {
    awk -v name="$1" '$1 == name { print $2 }' "$build/fuzz_targets.txt"
}

# Writes the seeds of every target under $build/seeds/TARGET.
write_seeds() {
    rm -rf "$build/seeds" && mkdir -p "$build/seeds"
    local writer
    while read -r writer; do
        "$build/tests/fuzz/$writer" "$build/seeds"
    done < "$build/fuzz_seed_writers.txt"
}

# A scratch corpus folder $2 for target $1: its kept corpus and its seeds.
prepare_corpus() {
    rm -rf "$2" && mkdir -p "$2"
    [ -d "tests/fuzz/corpus/$1" ] && cp tests/fuzz/corpus/"$1"/* "$2"/ 2>/dev/null || true
    [ -d "$build/seeds/$1" ] && cp "$build/seeds/$1"/* "$2"/ 2>/dev/null || true
}

run_target() {
    local name=$1
    shift
    "$build/tests/fuzz/$name" -max_len="$(max_len "$name")" -rss_limit_mb=4096 -timeout=30 \
        -print_final_stats=1 "$@"
}

short() {
    configure
    write_seeds
    local targets=()
    mapfile -t targets < <(awk '{ print $1 }' "$build/fuzz_targets.txt")
    local seconds=$(( ${MAPLENS_FUZZ_SECONDS:-60} / ${#targets[@]} ))
    [ "$seconds" -ge 1 ] || seconds=1
    local name
    for name in "${targets[@]}"; do
        echo "Fuzzing $name for $seconds s"
        prepare_corpus "$name" "$build/short/$name"
        run_target "$name" -max_total_time="$seconds" -artifact_prefix="$build/short/" \
            "$build/short/$name"
    done
}

campaign() {
    local name=$1 cpu_seconds=$2
    configure
    write_seeds
    local dir="$build/campaign/$name"
    mkdir -p "$dir"
    prepare_corpus "$name" "$dir/corpus"
    echo "Fuzzing $name until it has had $cpu_seconds s of processor time; log in $dir/log"
    nice -n 19 "$build/tests/fuzz/$name" -max_len="$(max_len "$name")" -rss_limit_mb=4096 \
        -timeout=30 -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" \
        >"$dir/log" 2>&1 &
    local pid=$!
    # libFuzzer's own limit counts wall time; on a shared machine processor time is the measure.
    while kill -0 "$pid" 2>/dev/null; do
        sleep 10
        local used
        used=$(ps -o times= -p "$pid" 2>/dev/null | tr -d ' ') || break
        if [ -n "$used" ] && [ "$used" -ge "$cpu_seconds" ]; then
            kill -INT "$pid" 2>/dev/null || true
            break
        fi
    done
    local status=0
    wait "$pid" || status=$?
    grep -E '^(stat::|#[0-9]+ +DONE|Done)' "$dir/log" || true
    # Stopped here, libFuzzer says "run interrupted" and ends with a status of its own.
    grep -q 'libFuzzer: run interrupted' "$dir/log" || [ "$status" -eq 0 ] || {
        echo "$name stopped with status $status: see $dir/log and the crash files in $dir" >&2
        return 1
    }
}

merge() {
    local name=$1
    configure
    write_seeds
    local dir="$build/campaign/$name"
    local candidates="$dir/candidates" merged="$dir/merged"
    rm -rf "$candidates" "$merged" && mkdir -p "$candidates" "$merged"
    prepare_corpus "$name" "$candidates"
    [ -d "$dir/corpus" ] && find "$dir/corpus" -maxdepth 1 -type f -exec cp -t "$candidates" {} +
    find "$candidates" -type f -size +"$max_kept"c -delete
    run_target "$name" -merge=1 "$merged" "$candidates" >"$dir/merge.log" 2>&1 || {
        echo "merge of $name failed: see $dir/merge.log" >&2
        return 1
    }
    mkdir -p "tests/fuzz/corpus/$name"
    find "tests/fuzz/corpus/$name" -maxdepth 1 -type f -delete
    cp "$merged"/* "tests/fuzz/corpus/$name"/
    echo "$name: $(find "tests/fuzz/corpus/$name" -type f | wc -l) files," \
        "$(du -sk "tests/fuzz/corpus/$name" | cut -f1) KiB kept"
}

case "${1:-}" in
    short) short ;;
    campaign) [ $# -eq 3 ] || { echo "usage: $0 campaign TARGET CPU_SECONDS" >&2; exit 2; }
        campaign "$2" "$3" ;;
    merge) [ $# -eq 2 ] || { echo "usage: $0 merge TARGET" >&2; exit 2; }
        merge "$2" ;;
    targets) configure >/dev/null && awk '{ print $1 }' "$build/fuzz_targets.txt" ;;
    *) sed -n '2,15s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
esac
