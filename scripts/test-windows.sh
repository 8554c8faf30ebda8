#!/usr/bin/env bash
# Cross-builds the Windows plug-in (build-win/Kestrune.dll) with mingw-w64 and runs its tests
# under Wine, on a private X display and in a fresh Wine prefix, with the demo render compared
# against the Linux render tool's output.
#   scripts/test-windows.sh [cmake options...] [-- ctest options...]
# BUILD_DIR names the cross build folder (default: build-win), LINUX_BUILD_DIR the Linux build
# whose render tool makes the reference (default: build; configured and built as far as needed).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${BUILD_DIR:-build-win}
linux_build=${LINUX_BUILD_DIR:-build}
# shellcheck source=scripts/options.sh
source scripts/options.sh
split_options "$@"

KESTRUNE_EXTRA_PACKAGES="g++-mingw-w64-x86-64-posix wine64 googletest ${KESTRUNE_EXTRA_PACKAGES:-}" \
  ./scripts/install-deps.sh

# Debian's wine64 package puts no wrapper on the path.
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

echo "== the Linux reference render"
if [[ ! -f "$linux_build/CMakeCache.txt" ]]; then
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$linux_build" --target render Kestrune
mkdir -p "$build"
reference=$(realpath "$build")/demo-linux.wav
"$linux_build/render" --bits 32 -o "$reference" >/dev/null

echo "== the Windows build"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake_options=(-G Ninja -DCMAKE_BUILD_TYPE=Release
                 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "${cmake_options[@]}")
fi
cmake -S . -B "$build" -DKESTRUNE_WINE="$wine" -DKESTRUNE_DEMO_REFERENCE="$reference" \
  "${cmake_options[@]}"
cmake --build "$build"

echo "== the tests under Wine"
# A prefix of its own, made afresh: nothing a host or an earlier run left there counts. Wine's
# debug channels stay quiet, and it is not to offer to install its .NET or HTML engines.
export WINEPREFIX
WINEPREFIX=$(realpath "$build")/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
display_file=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
stop() {
  "$wineserver" -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
}
trap stop EXIT
for _ in $(seq 100); do
  [[ -s "$display_file" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "test-windows: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$display_file")"
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w

ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" "${ctest_options[@]}"
