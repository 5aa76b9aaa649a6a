#!/usr/bin/env bash
# One-time set-up on a fresh Debian 12 machine: installs the packages the build needs,
# then configures and builds into ./build. Safe to run again.
#   ./setup.sh             the Linux program, in build/
#   ./setup.sh --windows   also the 64-bit Windows program, cross-built into build-win/
#                          (its libraries are built once from Debian's sources, in build-win/deps/)
#   ./setup.sh --tests     also what the test suite needs: a virtual display, a debugger for the
#                          crash dumps, and a second build under the sanitizers in build-san/
set -euo pipefail
cd "$(dirname "$0")"

windows=0
tests=0
for arg in "$@"; do
  case "$arg" in
    --windows) windows=1 ;;
    --tests) tests=1 ;;
    *) echo "usage: $0 [--windows] [--tests]" >&2; exit 2 ;;
  esac
done

packages=(
  build-essential cmake pkg-config python3
  libsdl2-dev libzip-dev zlib1g-dev libz80ex-dev
  libgtest-dev libgmock-dev
  gcc-m68k-linux-gnu binutils-m68k-linux-gnu z80asm
)
if [ "$windows" -eq 1 ]; then
  packages+=(
    mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest
    wine wine64 dpkg-dev ninja-build
  )
fi
if [ "$tests" -eq 1 ]; then
  packages+=(xvfb xauth lldb)
fi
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

jobs=${VORNAK_JOBS:-$(nproc)}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

if [ "$windows" -eq 1 ]; then
  VORNAK_JOBS=$jobs cmake/windows-deps.sh build-win/deps
  cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DVORNAK_WINDOWS_DEPS="$PWD/build-win/deps/prefix" >/dev/null
  cmake --build build-win -j"$jobs"
fi

if [ "$tests" -eq 1 ]; then
  # The address and undefined-behaviour sanitizers over the same suite.
  cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DVORNAK_SANITIZE=ON >/dev/null
  cmake --build build-san -j"$jobs"
fi
