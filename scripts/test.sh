#!/usr/bin/env bash
# Sets up the machine, builds everything with the tests and runs them: unit tests, the plug-in binaries
# in real hosts, the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzzing and ThreadSanitizer stages. Fails on any failing test or any JUCE assertion in the output.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
export CCACHE_SLOPPINESS=time_macros
# Builds from other checkouts of the project share the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
jobs=$(nproc)
# Editors ask the release build's update host: a loopback proxy that refuses keeps every test off the
# network, name servers included. Tests that serve on loopback reach their servers directly.
export https_proxy=http://127.0.0.1:1 http_proxy=http://127.0.0.1:1 no_proxy=127.0.0.1
logs=build-logs
mkdir -p "$logs"
rm -f "$logs"/*.log
passed=0
failed=0
failures=()

stage() {
    local name=$1
    shift
    echo "=== $name"
    local start=$SECONDS
    if "$@" 2>&1 | tee "$logs/$name.log"; then
        if grep -q "JUCE Assertion failure" "$logs/$name.log"; then
            echo "--- $name: JUCE assertion failure in the output"
            failed=$((failed + 1)); failures+=("$name (JUCE assertion)")
        else
            passed=$((passed + 1))
        fi
    else
        echo "--- $name: failed"
        failed=$((failed + 1)); failures+=("$name")
    fi
    echo "--- $name took $((SECONDS - start)) s"
}

# Configures quietly: the output goes to a log in the tree, shown only when configuring fails.
configure() {
    local tree=$1
    shift
    mkdir -p "$tree"
    cmake -S . -B "$tree" -G Ninja "$@" > "$tree/configure.log" 2>&1 || { cat "$tree/configure.log"; return 1; }
}

build_and_run_tests() {
    # Warnings in the project's own sources fail the build; the framework's are not shown.
    configure build-tests -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=ON -DKORVANE_BENCHMARKS=ON \
        -DKORVANE_LOG_ASSERTIONS=ON -DKORVANE_WERROR=ON &&
        cmake --build build-tests -j "$jobs" &&
        ctest --test-dir build-tests --output-on-failure -j 4
}

sanitized_unit_tests() {
    # Only the in-process tests: a sanitized plug-in would need the sanitizer runtime in its host.
    # JUCE's leak detector is on too: an object of the plug-in or of JUCE left alive at exit is reported as
    # a JUCE assertion, which fails the stage.
    configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TESTS=ON \
        -DKORVANE_LOG_ASSERTIONS=ON -DKORVANE_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-DJUCE_CHECK_MEMORY_LEAKS=1 &&
        cmake --build build-asan -j "$jobs" --target korvane_unit_tests &&
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
            tests/support/with-display.sh ./build-asan/tests/korvane_unit_tests
}

stage tests build_and_run_tests
# A short pass that keeps the benchmarks working; the figures themselves come from a full run.
stage benchmarks ./build-tests/benchmarks/korvane_benchmarks --benchmark_min_time=0.05
stage sanitizers sanitized_unit_tests
[ -f scripts/test-tsan.sh ] && stage tsan bash scripts/test-tsan.sh
[ -f scripts/test-fuzz.sh ] && stage fuzz bash scripts/test-fuzz.sh

echo
[ ${#failures[@]} -eq 0 ] || printf 'failed stage: %s\n' "${failures[@]}"
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
