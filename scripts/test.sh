#!/usr/bin/env bash
# Configures (on first use) and builds, then runs the test suite.
#   scripts/test.sh [cmake options...] [-- ctest options...]
# BUILD_DIR names the build folder (default: build). A new folder is configured with Ninja for a
# release build; options given here are applied on every run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${BUILD_DIR:-build}
# shellcheck source=scripts/options.sh
source scripts/options.sh
split_options "$@"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake_options=(-G Ninja -DCMAKE_BUILD_TYPE=Release "${cmake_options[@]}")
fi
cmake -S . -B "$build" "${cmake_options[@]}"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" "${ctest_options[@]}"
