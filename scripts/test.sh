#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite three times:
# as built, again in a separate build under AddressSanitizer and
# UndefinedBehaviorSanitizer, and again built with clang.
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

# The tool and its tests built with clang too, so code that only GCC accepts
# is found here and not by someone else's compiler. clang-19 is the oldest
# clang of Debian 12 with which libstdc++ 12 declares std::expected (it wants
# __cpp_concepts >= 202002).
scripts/build.sh build-clang -DTG_TESTS=ON -DCMAKE_CXX_COMPILER=clang++-19
(cd build-clang && ctest --output-on-failure --no-tests=error -j 2)
