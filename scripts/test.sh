#!/usr/bin/env bash
# Builds and runs every test: the release build, then the sanitizer build; then the module
# validator over every identifier under the sanitizers, one short run of every benchmark, and a
# short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
step() { echo "== $1 ($(date +%T)) ==" >&2; }

for preset in release asan; do
    step "$preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

# The validator under the sanitizers, with a fixed seed. About a minute of audio in all, shared
# between the identifiers (at most 5 s and at least 0.1 s each, past the fixed pass over every
# block size and rate); a longer run is `vkhost validate --seconds 60`.
step "validate (asan)"
count=$(build/asan/vkhost validate --list | wc -l)
seconds=$(awk -v n="$count" 'BEGIN { s = 60 / (n > 0 ? n : 1); if (s > 5) s = 5; if (s < 0.1) s = 0.1; print s }')
timeout 900 build/asan/vkhost validate --seed 1 --seconds "$seconds"

# Each benchmark once, briefly, to show it runs; the numbers of so short a run mean little.
step "benchmarks (one short run)"
build/release/bench/vk_bench --benchmark_min_time=0.002 >/dev/null

# Each fuzz target for a few seconds, starting from its kept corpus; new inputs go to a scratch
# directory so the tree stays as it is.
step "fuzz"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in build/fuzz/fuzz/fuzz_*; do
    name=${target##*/fuzz_}
    mkdir -p "$scratch/$name"
    # The event stream takes records of events: long inputs from the start, so that a short run
    # reaches scenarios with many events.
    lengths=()
    [ "$name" = event_stream ] && lengths=(-max_len=16384 -len_control=0)
    "$target" -max_total_time=10 -print_final_stats=1 -artifact_prefix="$scratch/" "${lengths[@]}" \
        "$scratch/$name" "fuzz/corpus/$name" 2>&1 | grep -E '^(stat::number_of_executed_units|Done)' >&2
done
step "done"
