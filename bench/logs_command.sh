#!/usr/bin/env bash
# The logs of one suggestion with the 100 MB generated table, two ways, as
# whole processes against the stand-in tuning service (embedded, TUNING_HOST):
#
#   command:      tarn-gate-tuning-tool -env embedded logs ID -o json >out.json
#   interactive:  the menus with answers 2 1 1 1 1 y (the logs view) B B b y q
#
# Checks that both hand out the same row objects (the array's objects are the
# view's objects byte for byte, and the array parses as JSON with one object
# per data row), then measures each: peak RSS from /usr/bin/time (RUNS runs
# each, alternating) and wall time from hyperfine (RUNS runs each).
# Figures go to standard output; bench/README.md holds the last ones.
#
# usage: bench/logs_command.sh      (environment: BUILD_DIR=build-session MB=100 RUNS=5
#                                    PEERS=<folder of gen_logs.py> KEEP=1 keeps the work folder)
# Needs root: each run gets a private mount namespace whose /var/log is a
# temporary folder, so the tool's log file never lands in the machine's /var/log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-session}
case "$build" in /*) ;; *) build=$root/$build ;; esac
mb=${MB:-100}
runs=${RUNS:-5}
peers=${PEERS:-$root/../shared/bench}
[ -f "$peers/gen_logs.py" ] || peers=/work/shared/bench
event=f3a1c9e2-5b7d-4e10-9a3c-1d2e3f4a5b61  # the first suggestion of sim/demo

[ "$(id -u)" -eq 0 ] || { echo "logs_command.sh: needs root (private mount namespace over /var/log)" >&2; exit 1; }
need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
command -v python3 >/dev/null || need+=(python3)
if ((${#need[@]})); then
  echo "installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

echo "== building (RelWithDebInfo) in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target tarn-gate-tuning-tool tg_sim -j "$(nproc)" >/dev/null
tool=$build/tarn-gate-tuning-tool

work=$build/logs-command
mkdir -p "$work"
csv=$work/logs-$mb.csv
if [ ! -s "$csv" ]; then
  echo "== generating a $mb MB table"
  python3 "$peers/gen_logs.py" "$csv.tmp" "$mb" && mv "$csv.tmp" "$csv"
fi
echo "table: $(stat -c %s "$csv") bytes, $(($(wc -l <"$csv") - 1)) rows"

rm -rf "$work/run"
mkdir -p "$work/run/varlog"
cp -r "$root/sim/demo" "$work/run/data"
ln -sf "$csv" "$work/run/data/logs/$event.csv"

service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  if [ "${KEEP:-}" != 1 ]; then rm -rf "$work/run"; else echo "work folder kept: $work/run" >&2; fi
}
trap cleanup EXIT
"$build/sim/tarn-gate-sim-service" --data "$work/run/data" --port 0 --port-file "$work/run/port" \
  >"$work/run/service.log" 2>&1 </dev/null &
service_pid=$!
for _ in $(seq 100); do [ -s "$work/run/port" ] && break; sleep 0.1; done
[ -s "$work/run/port" ] || { echo "logs_command.sh: the service did not start" >&2; exit 1; }
host=127.0.0.1:$(<"$work/run/port")
"$build/sim/tarn-gate-sim-scenario" --env embedded --data "$work/run/data" --out "$work/run/programs.json"
printf '2\n1\n1\n1\n1\ny\nB\nB\nb\ny\nq\n' >"$work/run/answers"

# One run of the tool: $1 names the output file, the rest are its arguments
# after -env embedded; standard input is the answers (never read by a command).
cat >"$work/run/tool.sh" <<EOS
#!/bin/sh
out=\$1; shift
rm -f "$work/run/varlog/vesk_agent/tarn-gate-tool.log"
exec unshare -m --propagation private sh -c 'mount --bind "$work/run/varlog" /var/log && cd "$work/run" && \
  exec env TZ=EET-2 TUNING_HOST=$host PATH="$build/sim/bin:\$PATH" TG_SIM_PROGRAMS="$work/run/programs.json" \
  \${TIME_CMD:-} "$tool" -env embedded "\$@" <"$work/run/answers" >"\$0" 2>"$work/run/stderr"' "\$out" "\$@"
EOS
chmod +x "$work/run/tool.sh"

echo "== machine"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores; memory: $(free -m | awk '/Mem:/{print $2}') MB"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== one run each under /usr/bin/time -v"
TIME_CMD="/usr/bin/time -v -o $work/run/time-command.txt" "$work/run/tool.sh" "$work/run/command.json" \
  logs "$event" -o json || { echo "the command failed:" >&2; cat "$work/run/stderr" >&2; exit 1; }
TIME_CMD="/usr/bin/time -v -o $work/run/time-menus.txt" "$work/run/tool.sh" "$work/run/menus.out" ||
  { echo "the menus failed:" >&2; tail -c 2000 "$work/run/stderr" >&2; exit 1; }
for which in command menus; do
  echo "$which: $(grep -E 'Maximum resident' "$work/run/time-$which.txt" | sed 's/.*: //') kB peak RSS," \
    "$(grep -E 'Elapsed' "$work/run/time-$which.txt" | sed 's/.*: //') wall"
done

echo "== the same row objects?"
python3 - "$work/run/command.json" "$work/run/menus.out" "$csv" <<'PY'
import json, sys
array = open(sys.argv[1], encoding="utf-8").read()
menus = open(sys.argv[2], encoding="utf-8").read()
rows = sum(1 for _ in open(sys.argv[3], encoding="utf-8")) - 1
start = menus.index("B. Back\n\n{") + len("B. Back\n\n")
end = menus.index("\n===================================\n", start)
view = menus[start:end]
same_bytes = array == "[\n" + view.replace("}\n{", "},\n{") + "]\n"
objects = json.loads(array)
print(f"array objects: {len(objects)}, data rows: {rows}, view bytes: {len(view)}, array bytes: {len(array)}")
print(f"array = the view's objects joined with commas: {same_bytes}")
if not same_bytes or len(objects) != rows:
    sys.exit("DIFFERENT")
PY

echo "== peak RSS, $runs runs each, alternating"
for i in $(seq "$runs"); do
  /usr/bin/time -f %M -o "$work/run/rss-command-$i" "$work/run/tool.sh" /dev/null logs "$event" -o json
  /usr/bin/time -f %M -o "$work/run/rss-menus-$i" "$work/run/tool.sh" /dev/null
done
for which in command menus; do
  echo "$which: $(cat "$work"/run/rss-$which-* | sort -n | tr '\n' ' ')kB (median $(cat "$work"/run/rss-$which-* |
    sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}') kB)"
done

echo "== hyperfine, $runs runs each"
hyperfine --runs "$runs" --warmup 1 --shell=none \
  -n command "$work/run/tool.sh /dev/null logs $event -o json" -n menus "$work/run/tool.sh /dev/null"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
