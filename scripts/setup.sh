#!/usr/bin/env bash
# Installs everything Korvane needs to build and test, from Debian's packages only.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  build-essential cmake ninja-build pkg-config ccache git patch
  juce-modules-source fst-dev lv2-dev
  libasound2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev libgl-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool imagemagick fonts-ipafont-gothic fonts-arphic-gbsn00lp
  lilv-utils jalv jackd2 ardour gdb
  liblilv-dev swh-lv2 x42-plugins
  clang-14 libclang-rt-14-dev
  librsvg2-bin fonts-dejavu-core fonts-dejavu-extra python3
  ca-certificates openssl locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # The package manager's own output goes to a log, shown only if it fails.
  log=$(mktemp)
  echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
  if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } > "$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  rm -f "$log"
  echo "setup: done"
fi

# The locales that the tests run the plug-in under: a decimal comma (de_DE, fr_FR), and the Japanese and
# Chinese display languages. Debian ships their sources in the locales package; they are compiled once.
have=$(locale -a 2>/dev/null || true)
for loc in de_DE fr_FR ja_JP zh_CN zh_TW; do
  grep -qx "$loc.utf8" <<<"$have" && continue
  $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8" || { echo "setup: could not make the locale $loc.UTF-8"; exit 1; }
done
