#!/usr/bin/env bash
# Builds Korvane's LV2 and the race host, then times Korvane against SWH sc4 and x42 darc: only their run()
# calls, 20 s of stereo at 48 kHz in 256-frame blocks, on one core, median of 15 runs. Extra arguments go to
# the host (for example --cpu 3 or --repetitions 11).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
mkdir -p build-tests
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=ON -DKORVANE_BENCHMARKS=ON \
    -DKORVANE_LOG_ASSERTIONS=ON > build-tests/configure.log 2>&1 || { cat build-tests/configure.log; exit 1; }
cmake --build build-tests --target korvane_lv2_race Korvane_LV2
./build-tests/benchmarks/korvane_lv2_race --bundle build-tests/formats/Korvane_artefacts/Release/LV2/Korvane.lv2 \
    --seconds 20 --repetitions 15 "$@"
