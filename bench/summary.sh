#!/usr/bin/env bash
# The logs summary against the JSON view of the same table, as whole
# processes on tables of gen_logs.py: logsummary and prettycsv, both reading
# and parsing the table a block ahead on a second thread, the one summing the
# records up, the other writing them as JSON. Wall time from hyperfine
# (median of RUNS runs, output discarded) and from PAIRS paired runs (the two
# one right after the other, the order alternating: on a shared machine the
# load moves within a hyperfine run, and a pair sees about the same load),
# peak memory from /usr/bin/time (one run each).
# Targets: the summary takes at most the time of the view (the median of the
# paired ratios at most 1), and peaks at 64 MiB or less whatever the size of
# the table.
#
# usage: bench/summary.sh     (environment: MBS="100 1000" RUNS=5 PAIRS=9 BUILD_DIR=build-bench
#                              PEERS=<folder of gen_logs.py>)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mbs=${MBS:-100 1000}
runs=${RUNS:-5}
pairs=${PAIRS:-9}
build=${BUILD_DIR:-$root/build-bench}
case "$build" in /*) ;; *) build=$root/$build ;; esac
peers=${PEERS:-$root/../shared/bench}
[ -f "$peers/gen_logs.py" ] || peers=/work/shared/bench
work=$build/compare  # the tables compare.sh makes, shared
mkdir -p "$work"

for tool in hyperfine /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "summary.sh: needs $tool (bench/compare.sh installs it)" >&2; exit 1; }
done

echo "== building (Release) in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTG_BENCH=ON >/dev/null
cmake --build "$build" --target prettycsv logsummary -j "$(nproc)" >/dev/null
view=$build/bench/prettycsv
summary=$build/bench/logsummary

echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
status=0
for mb in $mbs; do
  csv=$work/logs-$mb.csv
  if [ ! -s "$csv" ]; then
    echo "== generating a $mb MB table"
    python3 "$peers/gen_logs.py" "$csv.tmp" "$mb" && mv "$csv.tmp" "$csv"
  fi
  echo "== $mb MB: $(stat -c %s "$csv") bytes (load before: $(cut -d' ' -f1-3 /proc/loadavg))"
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/summary-$mb.json" \
    -n view "$view $csv" -n summary "$summary $csv"
  rss_view=$(/usr/bin/time -f %M "$view" "$csv" 2>&1 >/dev/null | tail -1)
  rss_summary=$(/usr/bin/time -f %M "$summary" "$csv" 2>&1 >/dev/null | tail -1)
  python3 - "$work/summary-$mb.json" "$rss_view" "$rss_summary" "$view" "$summary" "$csv" "$pairs" <<'PY' || status=1
import json, statistics, subprocess, sys, time
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
rss_view, rss_summary = int(sys.argv[2]) / 1024, int(sys.argv[3]) / 1024
view_program, summary_program, csv, pairs = sys.argv[4], sys.argv[5], sys.argv[6], int(sys.argv[7])
def wall(program):
    start = time.perf_counter()
    subprocess.run([program, csv], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
ratios = []
for i in range(pairs):
    v, s = (wall(view_program), wall(summary_program)) if i % 2 == 0 else reversed((wall(summary_program), wall(view_program)))
    ratios.append(s / v)
    print(f"pair {i + 1}: view {v:.3f} s, summary {s:.3f} s, {s / v:.2f}x")
ratio = statistics.median(ratios) if ratios else runs["summary"]["median"] / runs["view"]["median"]
print(f"hyperfine medians: view {runs['view']['median']:.3f} s, summary {runs['summary']['median']:.3f} s; "
      f"median of {pairs} paired ratios: summary {ratio:.2f}x the view; "
      f"peak: view {rss_view:.1f} MiB, summary {rss_summary:.1f} MiB")
time_met, memory_met = ratio <= 1, rss_summary <= 64
print(f"time at most the view's: {'MET' if time_met else 'MISSED'}; "
      f"summary at most 64 MiB: {'MET' if memory_met else 'MISSED'}")
sys.exit(0 if time_met and memory_met else 1)
PY
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
done
exit $status
