#!/usr/bin/env bash
# Sets up and builds both programs (see setup.sh), then runs the whole test suite on each:
# the Linux build natively, the Windows build under wine.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh --windows
jobs=${VORNAK_JOBS:-$(nproc)}
status=0
ctest --test-dir build --output-on-failure -j"$jobs" || status=1
ctest --test-dir build-win --output-on-failure -j"$jobs" || status=1
exit $status
