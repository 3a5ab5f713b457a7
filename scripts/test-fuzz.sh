#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in their own tree
# and runs them side by side: the processor's state reader in process (KORVANE_FUZZ_SECONDS, 60 s), and the
# built VST3, VST 2.4 and LV2 plug-ins through each format's own state entry point
# (KORVANE_WRAPPER_FUZZ_SECONDS, 30 s each, or KORVANE_WRAPPER_FUZZ_RUNS inputs each). Each target seeds its
# corpus with real states. Fails if any target finds anything; prints how many inputs each ran.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_SLOPPINESS=time_macros
# Builds from other checkouts of the project share the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
build=build-fuzz
mkdir -p "$build"
seconds=${KORVANE_FUZZ_SECONDS:-60}
wrapper_seconds=${KORVANE_WRAPPER_FUZZ_SECONDS:-30}
wrapper_runs=${KORVANE_WRAPPER_FUZZ_RUNS:-}
targets=(state vst3 vst2 lv2)

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVANE_TESTS=ON -DKORVANE_FUZZ=ON -DKORVANE_LOG_ASSERTIONS=ON -DKORVANE_SANITIZE=address,undefined \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
# The LV2 build runs a helper that loads the sanitized plug-in to write its description; the TLS library that
# the plug-in's network code brings in keeps a block to the end, which is no leak of ours.
# shellcheck disable=SC2046
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j "$(nproc)" --target $(printf 'korvane_%s_fuzzer ' "${targets[@]}")

run_target() {
    local name=$1 work="$PWD/$build/fuzz-run/$1"
    local limit=(-max_total_time="$wrapper_seconds") extra=()

    if [ "$name" = state ]; then
        limit=(-max_total_time="$seconds")
        extra=(-dict=tests/fuzz/state.dict)
    elif [ -n "$wrapper_runs" ]; then
        limit=(-runs="$wrapper_runs")
    fi

    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/findings"
    # Each target writes real states into its corpus before fuzzing starts.
    KORVANE_FUZZ_SEED_DIR="$work/corpus" UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/tests/fuzz/korvane_${name}_fuzzer" "${limit[@]}" "${extra[@]}" -max_len=8192 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" \
        > "$work/fuzzer.log" 2>&1
}

pids=()

for name in "${targets[@]}"; do
    run_target "$name" &
    pids+=($!)
done

failed=0

for i in "${!targets[@]}"; do
    name=${targets[$i]}
    work="$build/fuzz-run/$name"
    status=0
    wait "${pids[$i]}" || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzzer.log")
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/fuzzer.log")
    findings=$(find "$work/findings" -type f | wc -l)
    echo "fuzz $name: ${runs:-?} inputs in ${took:-?} s, corpus of $(find "$work/corpus" -type f | wc -l)," \
        "$findings findings"

    if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ] || [ -z "$runs" ]; then
        tail -n 60 "$work/fuzzer.log"
        echo "fuzz $name: failed (exit status $status); inputs kept in $work/findings"
        failed=1
    fi
done

exit "$failed"
