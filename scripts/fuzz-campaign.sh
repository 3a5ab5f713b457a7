#!/usr/bin/env bash
# A long fuzzing campaign on the built plug-ins' state entry points: a million inputs per format by default
# (the first argument sets another count), the three formats side by side, and the in-process state reader
# for as long (KORVANE_FUZZ_SECONDS, default 900 s). Same tree, seeds and checks as the CI run.
set -euo pipefail
cd "$(dirname "$0")/.."
KORVANE_WRAPPER_FUZZ_RUNS=${1:-1000000} KORVANE_FUZZ_SECONDS=${KORVANE_FUZZ_SECONDS:-900} \
    exec bash scripts/test-fuzz.sh
