#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Zarn needs, and those listed
# in the files given as arguments (one a line, # starts a comment). Does nothing when all of them
# are present.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git python3
  clang libclang-rt-14-dev
  # GUI
  qt6-base-dev libgl-dev libxcb1-dev
  # the session manager's connection (the program handles its loss itself, and ends the toolkit's
  # wait for the manager through the toolkit's private record of its event loops); the tests' own
  # session manager speaks the session protocol
  libice-dev qt6-base-private-dev libsm-dev
  # the toolkit's own translations of its dialogs (file dialogs and the like)
  qt6-translations-l10n
  # libraries the program calls
  libtinyxml-dev libmpg123-dev libaudiofile-dev libjpeg-dev
  libavcodec-dev libavformat-dev libswresample-dev libavutil-dev
  librtaudio-dev librtmidi-dev libfluidsynth-dev fluid-soundfont-gm
  libcdio-dev libcdio-paranoia-dev libfftw3-dev libsamplerate0-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # a sound server of the tests' own: a device that opens only some formats, stopped in the middle
  # of a recording
  pulseaudio
  # the tests' own file systems with coarse file times: ext4 with small inodes, FAT through FUSE
  e2fsprogs dosfstools fusefat
  # an independent MIDI file reader for the tests
  python3-mido
  # a desktop of their own for the tests of how windows stand (an X server, a window manager,
  # and tools that read its order and give real input)
  xvfb openbox x11-utils xdotool
  # the score font's source outlines and the tool that remaps them (scripts/make_score_font.py)
  lilypond-fonts python3-fonttools
)

for list in "$@"; do
  while read -r line; do
    line="${line%%#*}"
    for p in $line; do PACKAGES+=("$p"); done
  done <"$list"
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
