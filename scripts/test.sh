#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: as
# built, then again in a separate build under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/bootstrap.sh

# TG_TESTS is named because run.sh shares build/ and a folder that lost its
# tests would otherwise pass with nothing run. The benchmarks are built too, so
# they keep compiling, and the whole-table check of prettycsv runs.
scripts/build.sh build -DTG_TESTS=ON -DTG_BENCH=ON
(cd build && ctest --output-on-failure --no-tests=error -j 2)

scripts/build.sh build-asan -DTG_TESTS=ON -DTG_SANITIZE=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --no-tests=error -j 2)
