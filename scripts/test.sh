#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: as
# built, then again in a separate build under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/bootstrap.sh

scripts/build.sh build
(cd build && ctest --output-on-failure -j 2)

scripts/build.sh build-asan -DTG_SANITIZE=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j 2)
