#!/usr/bin/env bash
# From a fresh checkout to demo.wav: installs the packages, builds the release and plays the demo
# phrase through the built plug-in.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
./build/render -o demo.wav
