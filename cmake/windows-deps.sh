#!/usr/bin/env bash
# Builds the libraries of the Windows program with mingw-w64 from Debian's source packages:
# SDL2, libzip and z80ex (fetched with apt-get source), and GoogleTest from /usr/src/googletest.
# zlib comes ready-made from libz-mingw-w64-dev. Everything lands in <deps folder>/prefix as
# static libraries; a library already built from the same source version is kept.
#
#   cmake/windows-deps.sh <deps folder>        (setup.sh uses build-win/deps)
#
# Source look-ups use a private apt configuration under <deps folder>/apt, derived from the
# machine's own source lists as deb-src entries; the machine's apt configuration is not touched.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
deps=$(realpath -m "${1:?usage: windows-deps.sh <deps folder>}")
prefix=$deps/prefix
apt_dir=$deps/apt
work=$deps/work
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
jobs=${VORNAK_JOBS:-$(nproc)}
mkdir -p "$prefix/stamps" "$work"

# --- private apt configuration ------------------------------------------------------------

write_source_lists() {
  rm -rf "$apt_dir/sources.list.d"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  # As root, apt downloads as its own unprivileged user: let that user write the downloads.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  fi
  : >"$apt_dir/sources.list"
  # One-line lists: each deb line as a deb-src line.
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb(-src)?[[:space:]]+/deb-src /p' "$f" >>"$apt_dir/sources.list"
  done
  sort -u -o "$apt_dir/sources.list" "$apt_dir/sources.list"
  # deb822 lists: every stanza as a source stanza (the binary indexes are not needed here).
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
}

apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
)

apt_update() {
  write_source_lists
  echo "windows-deps: reading Debian's source indexes" >&2
  apt-get "${apt_opts[@]}" -qq update
}

# The newest version of a source package in the private indexes. The indexes are read once and
# then reused, so a later run needs no network when nothing is to be built (remove
# <deps folder>/apt to read them anew).
source_version() {
  local v
  v=$(apt-cache "${apt_opts[@]}" showsrc --only-source "$1" 2>/dev/null |
      sed -n 's/^Version: //p' | sort -V | tail -n1)
  [ -n "$v" ] || { echo "windows-deps: no source package $1 in the indexes" >&2; return 1; }
  echo "$v"
}

# Fetches and unpacks <name>=<version> (signatures and checksums checked by apt) and prints
# the unpacked folder.
fetch_source() {
  local name=$1 version=$2 dir=$work/$1-src
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$dir"; fi
  (cd "$dir" && apt-get "${apt_opts[@]}" -qq source "$name=$version" >/dev/null) || exit 1
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

cmake_build() {
  local name=$1 src=$2
  shift 2
  cmake -S "$src" -B "$work/$name-build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORNAK_WINDOWS_DEPS="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name-configure.log" 2>&1 ||
    { cat "$work/$name-configure.log" >&2; exit 1; }
  cmake --build "$work/$name-build" -j"$jobs" >"$work/$name-build.log" 2>&1 ||
    { tail -n 60 "$work/$name-build.log" >&2; exit 1; }
  cmake --install "$work/$name-build" >/dev/null
}

# build_package <source package> <version> <build function>
build_package() {
  local name=$1 version=$2 build=$3 stamp
  stamp=$prefix/stamps/$name
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
    return
  fi
  local start=$SECONDS
  echo "windows-deps: building $name $version"
  "$build" "$version"
  echo "$version" >"$stamp"
  rm -rf "$work/$name-src" "$work/$name-build"
  echo "windows-deps: $name built in $((SECONDS - start)) s"
}

# --- the libraries ------------------------------------------------------------------------

build_sdl2() {
  local src
  src=$(fetch_source libsdl2 "$1") || exit 1
  cmake_build libsdl2 "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}

build_libzip() {
  local src
  src=$(fetch_source libzip "$1") || exit 1
  # Only deflate, as the program's archives use; no crypto or other compressors.
  cmake_build libzip "$src" -DZLIB_USE_STATIC_LIBS=ON \
      -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
      -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
      -DENABLE_WINDOWS_CRYPTO=OFF \
      -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_z80ex() {
  local src
  src=$(fetch_source z80ex "$1") || exit 1
  cmake_build z80ex "$src"
}

build_googletest() {
  cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

compgen -G "$apt_dir/lists/*_Sources*" >/dev/null || apt_update
sdl2_version=$(source_version libsdl2)
libzip_version=$(source_version libzip)
z80ex_version=$(source_version z80ex)
googletest_version=$(dpkg-query -W -f='${Version}' googletest)
build_package libsdl2 "$sdl2_version" build_sdl2
build_package libzip "$libzip_version" build_libzip
build_package z80ex "$z80ex_version" build_z80ex
build_package googletest "$googletest_version" build_googletest
