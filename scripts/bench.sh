#!/usr/bin/env bash
# Measures Kestrune's CPU cost beside the other VST 2 instruments installed here: installs the
# peers Debian packages (as root, or through sudo), builds build/bench and the module in Release
# and runs the benchmark on Kestrune and every instrument in the VST folders. Not part of the
# test suite.
#   scripts/bench.sh [bench options...]     e.g. --seconds=5 --repeat=3 --case=held16
# BUILD_DIR names the build folder (default: build). Without plug-ins among the options the
# benchmark lists the files it finds, loads each to learn which are instruments, and measures
# those; the table goes to standard output.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${BUILD_DIR:-build}
peers="zynaddsubfx-vst dpf-plugins-vst amsynth"

# install-deps does nothing when everything is present; without root or sudo the peers already
# installed are measured.
if ! KESTRUNE_EXTRA_PACKAGES="$peers" ./scripts/install-deps.sh; then
  echo "bench: could not install $peers; measuring the plug-ins that are installed" >&2
fi

# Figures from another build type would not say what users get.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [[ -n "$build_type" && "$build_type" != "Release" ]]; then
  echo "bench: $build was a $build_type build; configuring it for Release" >&2
fi
if [[ -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
# Build messages go with the progress, leaving standard output to the table.
cmake --build "$build" --target bench Kestrune >&2

exec "$build/bench" "$@"
