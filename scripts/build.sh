#!/usr/bin/env bash
# Configures and builds into DIR (default build/) with extra CMake arguments,
# with Ninja (and ccache when installed, see CMakeLists.txt). Warnings are
# errors here (TG_WERROR): this is how the project builds itself, for its
# tests and CI; a later -DTG_WERROR=OFF among the arguments turns that off.
#   TG_TARGETS="a b"  builds only those targets
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}
shift || true
build=$root/$dir

# A folder configured by another generator (older checkouts used Make) cannot
# be switched in place; its cache goes, the sources are untouched.
if [[ -f $build/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
  echo "build: $dir was configured for another generator; configuring it again for Ninja" >&2
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTG_WERROR=ON "$@" >/dev/null
targets=()
for t in ${TG_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
