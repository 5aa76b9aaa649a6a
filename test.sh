#!/usr/bin/env bash
# Sets up and builds both programs (see setup.sh), then runs the whole test suite on each:
# the Linux build natively, the Windows build under wine, and the Linux build once more under
# the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh --windows --tests
jobs=${VORNAK_JOBS:-$(nproc)}
status=0
ctest --test-dir build --output-on-failure -j"$jobs" || status=1
ctest --test-dir build-win --output-on-failure -j"$jobs" || status=1
ctest --test-dir build-san --output-on-failure -j"$jobs" || status=1
exit $status
