#!/usr/bin/env bash
# Runs a Windows program under wine in a wine prefix of the build tree's own, so nothing is
# kept outside the checkout and no dialog ever waits for a click.
#   wine-run.sh <wine prefix folder> <program.exe> [arguments...]
# The exit code is the program's, as wine passes it on (its low byte).
set -euo pipefail
prefix=$1
shift

export WINEPREFIX="$prefix" WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No desktop menu entries, and no offer to install the .NET or HTML runtimes.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d;mscoree=d;mshtml=d}"

if [ ! -f "$prefix/.ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Tests start in parallel: one of them makes the prefix while the others wait.
  (
    flock 9
    if [ ! -f "$prefix/.ready" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
      touch "$prefix/.ready"
    fi
  ) 9>"$prefix.lock"
fi

exec wine "$@"
