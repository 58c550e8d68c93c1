#!/usr/bin/env bash
# Fuzzes the targets for real: a separate clang build (build-fuzz/) of the
# targets and everything they use under -fsanitize=fuzzer-no-link,address,
# undefined, each target linked with libFuzzer and run for SECONDS seconds,
# one after the other, on one core. New inputs go to fuzz/corpus-work/<name>
# (not kept in git); crashing inputs to build-fuzz/artifacts/<name>/, and they
# belong in fuzz/corpus/<name>/ once the fault is fixed.
#
# usage: fuzz/run.sh [SECONDS] [NAME...]    (names: csv pretty statistics
#                                            tuning_events text_forms decode_paths)
#
# The code is C++23 and uses std::expected; libstdc++ 12 offers it only to
# compilers that report full C++20 concepts, which Debian 12's clang does
# from version 19 on (clang-19 is in the bookworm archive).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-180}
shift || true
names=("$@")
((${#names[@]})) || names=(csv pretty statistics tuning_events text_forms decode_paths)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

cxx=""
for v in 21 20 19; do
  if command -v "clang++-$v" >/dev/null && [ -d "/usr/lib/llvm-$v/lib/clang/$v/lib/linux" ]; then
    cxx=clang++-$v
    break
  fi
done
if [ -z "$cxx" ]; then
  echo "installing clang-19 and libclang-rt-19-dev"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang-19 libclang-rt-19-dev >/dev/null
  cxx=clang++-19
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DTG_FUZZ=ON -DTG_TESTS=OFF >/dev/null
targets=()
for n in "${names[@]}"; do targets+=("fuzz_$n"); done
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"

mkdir -p "$build/logs"
status=0
summary=()
for n in "${names[@]}"; do
  work=$root/fuzz/corpus-work/$n
  artifacts=$build/artifacts/$n
  mkdir -p "$work" "$artifacts"
  log=$build/logs/$n.log
  echo "== fuzzing $n for ${secs}s (load $(cut -d' ' -f1-3 /proc/loadavg))"
  rc=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz_$n" -max_total_time="$secs" -max_len=8192 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "$root/fuzz/corpus/$n" >"$log" 2>&1 || rc=$?
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=$(find "$artifacts" -type f | wc -l)
  line="$n: ${secs}s, ${execs:-?} execs, last: ${last:-none}; exit $rc; $found artifact(s) in $artifacts"
  echo "$line"
  summary+=("$line")
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    grep -m1 -E 'ERROR|fuzz check failed|runtime error' "$log" || true
  fi
done
echo
echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$status"
