#!/usr/bin/env bash
# One-time set-up on a fresh Debian 12 machine: installs the packages the build needs,
# then configures and builds into ./build. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  build-essential cmake pkg-config python3
  libsdl2-dev libzip-dev zlib1g-dev libz80ex-dev
  libgtest-dev libgmock-dev
  gcc-m68k-linux-gnu binutils-m68k-linux-gnu z80asm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
