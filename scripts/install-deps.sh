#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests, the benchmarks and the demo need.
# Runs apt-get directly as root, through sudo otherwise; does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libsmf-dev
  libx11-dev libxtst-dev xvfb xauth
  libcairo2-dev fonts-dejavu-core
  # The file chooser portal's messages over the session bus (libdbus's headers; the library itself
  # is loaded when needed), and the bus daemon the portal tests run privately.
  libdbus-1-dev dbus
  # The standalone program: JACK's server and its jackd2 library named first, since the audio
  # libraries' development packages would otherwise pull in the older JACK in their place; the
  # ALSA library's own, whose error reports the program silences.
  jackd2 libjack-jackd2-dev librtaudio-dev librtmidi-dev libasound2-dev
  # The LV2 door: the standard's headers, the reference host library the test host uses, lv2info,
  # and jalv (played on JACK's dummy backend).
  lv2-dev liblilv-dev lilv-utils jalv
  # sord_validate, which lv2-dev's lv2_validate runs to check the bundle's Turtle against the
  # standard's schemas (Debian packages no other checker of LV2 data).
  sordi
  ${KESTRUNE_EXTRA_PACKAGES:-}
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
  echo "install-deps: not root and no sudo; as root, run: apt-get install ${missing[*]}" >&2
  exit 1
fi

"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
