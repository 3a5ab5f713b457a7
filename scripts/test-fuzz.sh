#!/usr/bin/env bash
# Builds the libFuzzer target on restoring saved states with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in its own tree, seeds it with real blocks and runs it for about a minute
# (KORVANE_FUZZ_SECONDS). Fails if the fuzzer finds anything. Prints how many inputs ran.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_SLOPPINESS=time_macros
# Builds from other checkouts of the project share the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
build=build-fuzz
mkdir -p "$build"
seconds=${KORVANE_FUZZ_SECONDS:-60}

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVANE_TESTS=ON -DKORVANE_FUZZ=ON -DKORVANE_LOG_ASSERTIONS=ON -DKORVANE_SANITIZE=address,undefined \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target korvane_state_fuzzer

work="$PWD/$build/fuzz-run"
rm -rf "$work"
mkdir -p "$work/corpus" "$work/findings"
log="$work/fuzzer.log"
status=0
# The target writes real blocks into the corpus before fuzzing starts.
KORVANE_FUZZ_SEED_DIR="$work/corpus" UBSAN_OPTIONS=print_stacktrace=1 \
    timeout --kill-after=10 $((seconds + 60)) "$build/tests/fuzz/korvane_state_fuzzer" \
    -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict=tests/fuzz/state.dict -artifact_prefix="$work/findings/" "$work/corpus" > "$log" 2>&1 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
findings=$(find "$work/findings" -type f | wc -l)
echo "fuzz: ${runs:-?} inputs in ${took:-?} s, corpus of $(find "$work/corpus" -type f | wc -l) inputs, $findings findings"

if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ] || [ -z "$runs" ]; then
    tail -n 80 "$log"
    echo "fuzz: failed (exit status $status); inputs kept in $work/findings"
    exit 1
fi
