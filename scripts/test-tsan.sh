#!/usr/bin/env bash
# Builds the concurrency test with ThreadSanitizer in its own tree and runs it: one thread processes
# audio while others select programs, restore states and save them. Any reported race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_SLOPPINESS=time_macros
# Builds from other checkouts of the project share the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
build=build-tsan
mkdir -p "$build"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TESTS=ON \
    -DKORVANE_LOG_ASSERTIONS=ON -DKORVANE_SANITIZE=thread \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target korvane_concurrency_tests

TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    timeout --kill-after=10 240 "$build/tests/tsan/korvane_concurrency_tests"
