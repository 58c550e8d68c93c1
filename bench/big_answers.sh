#!/usr/bin/env bash
# Peak memory of a fetch over every asset when every answer is as large as the
# tool takes: ASSETS assets (16 by default, one per request at once), each
# answering a 63.8 MiB list of minimal events ({"id":"0000001"}, some 4
# million) and statistics with a 63 MiB text, so that the records of any one
# of them would take gigabytes. Measured whole-process with /usr/bin/time -v,
# standard output to /dev/null, embedded with TUNING_HOST:
#
#   stats, events -o text, events -o json   (the command mode)
#   menus: statistics, then the all-assets list (answers 1, 2 1 1, q)
#
# and the same with events of a size that fits (FIT events an asset, 20,000
# by default), so that the menus keep as many records as they may. The last
# column counts the assets not read ("Cannot get" lines in the log).
# Figures go to standard output; bench/README.md holds the last ones.
#
# usage: bench/big_answers.sh   (environment: BUILD_DIR=build ASSETS=16 FIT=20000
#                                PARALLEL=16 KEEP=1 keeps the work folder)
# Needs root: each run gets a private mount namespace whose /var/log is a
# temporary folder, so the tool's log file never lands in the machine's /var/log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
assets=${ASSETS:-16}
fit=${FIT:-20000}
parallel=${PARALLEL:-16}
[ "$(id -u)" -eq 0 ] || { echo "big_answers.sh: needs root (private mount namespace over /var/log)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "big_answers.sh: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
cmake --build "$build" --target tarn-gate-tuning-tool tg_sim >/dev/null
tool=$build/tarn-gate-tuning-tool

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ "${KEEP:-}" != 1 ]; then rm -rf "$work"; else echo "work folder kept: $work" >&2; fi
}
trap cleanup EXIT
mkdir -p "$work/varlog" "$work/huge" "$work/fit"
python3 - "$work" "$assets" "$fit" <<'EOF'
import json, sys
work, assets, fit = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(f"{work}/assets.json", "w") as f:
    json.dump([f"asset-{i:03d}" for i in range(assets)], f)
def events(path, count):
    with open(path, "w") as f:
        f.write('{"tuningEvents":[')
        f.write(",".join('{"id":"%07d"}' % i for i in range(count)))
        f.write("]}")
events(f"{work}/huge/events.json", 3_930_000)  # 63.8 MiB, under the 64 MiB cap
events(f"{work}/fit/events.json", fit)
stats = {"status": "ready", "totalRequests": 1, "readinessDisplayName": "x" * (63 << 20)}
with open(f"{work}/huge/statistics.json", "w") as f:
    f.write('{"statistics":' + json.dumps(stats) + "}")
with open(f"{work}/fit/statistics.json", "w") as f:
    f.write('{"statistics":{"status":"ready","totalRequests":1}}')
EOF
"$build/sim/tarn-gate-sim-scenario" --env embedded --data "$work" --out "$work/programs.json"
printf '1\n2\n1\n1\nq\n' >"$work/answers"

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $assets assets, TARN_GATE_PARALLEL=$parallel"
for set in huge fit; do
  rm -f "$work/port"
  python3 "$root/bench/big_answers.py" "$work/$set" "$work/port" &
  server_pid=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  host=127.0.0.1:$(<"$work/port")
  for run in "stats" "events -o text" "events -o json" "menus"; do
    args=$run
    input=/dev/null
    if [ "$run" = menus ]; then args=; input=$work/answers; fi
    rm -rf "$work/varlog/vesk_agent"
    # shellcheck disable=SC2086
    unshare -m --propagation private sh -c 'mount --bind "$0/varlog" /var/log && cd "$0" && exec "$@"' "$work" \
      env TUNING_HOST="$host" PATH="$build/sim/bin:$PATH" TG_SIM_PROGRAMS="$work/programs.json" \
      TARN_GATE_PARALLEL="$parallel" /usr/bin/time -v -o "$work/time.txt" \
      "$tool" -env embedded $args <"$input" >/dev/null 2>"$work/stderr" || true
    printf '%-5s %-15s peak RSS %7s kB, wall %8s, assets not read: %s\n' "$set" "$run" \
      "$(awk '/Maximum resident/{print $6}' "$work/time.txt")" \
      "$(awk '/Elapsed/{print $8}' "$work/time.txt")" \
      "$(grep -ac 'Cannot get' "$work/varlog/vesk_agent/tarn-gate-tool.log" || true)"
  done
  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""
done
