#!/usr/bin/env bash
# Whole-process comparison of the logs view (CSV table to indented JSON
# objects): our prettycsv, the Go peer built with Go's standard library, and
# Miller, side by side in one run on the same table. Wall time from
# hyperfine (median of RUNS runs, output discarded), peak memory from
# /usr/bin/time, and a byte-for-byte check of our output against the peer's.
#
# PAIRS=N adds N paired runs of ours and the Go peer, one right after the
# other (the order alternating), and reports the median of the per-pair
# ratios: on a machine shared with other work the load changes within a
# hyperfine run, and a pair sees about the same load.
#
# usage: bench/compare.sh            (environment: MB=100 RUNS=5 PAIRS=0
#                                     BUILD_DIR=build-bench PEERS=<peer dir>)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mb=${MB:-100}
runs=${RUNS:-5}
pairs=${PAIRS:-0}
build=${BUILD_DIR:-$root/build-bench}
case "$build" in /*) ;; *) build=$root/$build ;; esac
peers=${PEERS:-$root/../shared/bench}
[ -f "$peers/gen_logs.py" ] || peers=/work/shared/bench
work=$build/compare
mkdir -p "$work"

# The tools this comparison needs, from Debian's archive when missing.
need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v mlr >/dev/null || need+=(miller)
command -v go >/dev/null || need+=(golang-go)
[ -x /usr/bin/time ] || need+=(time)
command -v python3 >/dev/null || need+=(python3)
if ((${#need[@]})); then
  echo "installing ${need[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

echo "== building"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTG_BENCH=ON >/dev/null
cmake --build "$build" --target prettycsv -j "$(nproc)" >/dev/null
ours=$build/bench/prettycsv
(cd "$work" && GOCACHE="$work/gocache" GOPATH="$work/gopath" GO111MODULE=off \
  go build -o peer_prettycsv "$peers/peer_prettycsv.go")
peer=$work/peer_prettycsv

csv=$work/logs-$mb.csv
if [ ! -s "$csv" ]; then
  echo "== generating a $mb MB table"
  python3 "$peers/gen_logs.py" "$csv.tmp" "$mb" && mv "$csv.tmp" "$csv"
fi
size=$(stat -c %s "$csv")
rows=$(($(wc -l <"$csv") - 1))
echo "table: $csv, $size bytes, about $rows rows"

echo "== same output?"
"$ours" "$csv" >"$work/ours.json"
"$peer" "$csv" >"$work/peer.json"
if cmp -s "$work/ours.json" "$work/peer.json"; then
  same="identical ($(stat -c %s "$work/ours.json") bytes)"
else
  same="DIFFERENT: $(cmp "$work/ours.json" "$work/peer.json" 2>&1 | head -1 || true)"
fi
echo "ours vs Go peer: $same"
# Timing a converter that gives other bytes would compare different work.
case "$same" in DIFFERENT*) exit 1 ;; esac
rm -f "$work/ours.json" "$work/peer.json"

echo "== wall time (load before: $(cut -d' ' -f1-3 /proc/loadavg))"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/hyperfine.json" \
  -n ours "$ours $csv" -n go-peer "$peer $csv" -n miller "mlr --icsv --ojson cat $csv"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$pairs" -gt 0 ]; then
  echo "== $pairs paired runs (load before: $(cut -d' ' -f1-3 /proc/loadavg))"
  python3 - "$ours" "$peer" "$csv" "$pairs" <<'PY'
import statistics, subprocess, sys, time
ours, peer, csv, pairs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def wall(program):
    start = time.perf_counter()
    subprocess.run([program, csv], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
ratios, mine, theirs = [], [], []
for i in range(pairs):
    if i % 2 == 0:
        a = wall(ours); b = wall(peer)
    else:
        b = wall(peer); a = wall(ours)
    mine.append(a); theirs.append(b); ratios.append(b / a)
    print(f"pair {i + 1}: ours {a:.3f} s, Go peer {b:.3f} s, {b / a:.1f}x")
print(f"paired: median ours {statistics.median(mine):.3f} s, Go peer {statistics.median(theirs):.3f} s, "
      f"median ratio {statistics.median(ratios):.1f}x (min {min(ratios):.1f}x, max {max(ratios):.1f}x)")
PY
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

echo "== peak memory"
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
rss_ours=$(rss "$ours" "$csv")
rss_peer=$(rss "$peer" "$csv")
rss_mlr=$(rss mlr --icsv --ojson cat "$csv")

python3 - "$work/hyperfine.json" "$size" "$rss_ours" "$rss_peer" "$rss_mlr" "$same" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size = int(sys.argv[2])
rss = dict(zip(["ours", "go-peer", "miller"], (int(x) * 1024 for x in sys.argv[3:6])))
same = sys.argv[6]
med = {k: runs[k]["median"] for k in runs}
print()
print(f"{'program':10} {'median s':>9} {'min s':>7} {'max s':>7} {'x ours':>7} {'peak MB':>8} {'x CSV':>6}")
for k in ["ours", "go-peer", "miller"]:
    r = runs[k]
    print(f"{k:10} {med[k]:9.3f} {r['min']:7.3f} {r['max']:7.3f} {med[k] / med['ours']:7.1f} "
          f"{rss[k] / 1e6:8.1f} {rss[k] / size:6.2f}")
speed = med["go-peer"] / med["ours"]
mem = rss["ours"] / size
print()
print(f"speed: ours {speed:.1f}x faster than the Go peer in this hyperfine run (target >= 20x, best judged "
      f"from the paired runs): {'MET' if speed >= 20 else 'MISSED'}")
print(f"memory: ours peaks at {rss['ours'] / 2**20:.1f} MiB, {mem:.2f}x the CSV size (target <= 32 MiB): "
      f"{'MET' if rss['ours'] <= 32 * 2**20 else 'MISSED'}")
print(f"output: {same}")
PY
