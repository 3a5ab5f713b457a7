#!/usr/bin/env bash
# Sets up the machine, builds the three plug-ins in release mode and installs them for the current user.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_SLOPPINESS=time_macros
# Builds from other checkouts of the project share the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

mkdir -p build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > build/configure.log 2>&1 || { cat build/configure.log; exit 1; }
cmake --build build

artefacts=build/formats/Korvane_artefacts/Release
mkdir -p ~/.vst ~/.vst3 ~/.lv2
cp "$artefacts/VST/Korvane.so" ~/.vst/
rm -rf ~/.vst3/Korvane.vst3 ~/.lv2/Korvane.lv2
cp -r "$artefacts/VST3/Korvane.vst3" ~/.vst3/
cp -r "$artefacts/LV2/Korvane.lv2" ~/.lv2/

echo
echo "Installed:"
echo "  VST 2.4  ~/.vst/Korvane.so"
echo "  VST3     ~/.vst3/Korvane.vst3"
echo "  LV2      ~/.lv2/Korvane.lv2   (URI urn:mirelta:korvane)"
echo
lv2info urn:mirelta:korvane | sed -n '1,4p'
echo
echo "Open it in any host that scans those folders (rescan plug-ins first), or run the LV2"
echo "build with its own window: jalv.gtk3 urn:mirelta:korvane (needs a running JACK server)."
