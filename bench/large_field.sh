#!/usr/bin/env bash
# Peak memory of the tool on logs whose one record holds a very large field:
# one just within the bound on a record (16 MiB; half of it control bytes,
# which the JSON view writes six bytes each) and one far past it (1 GiB by
# default). The stand-in service serves the table as the logs of the first
# suggestion of sim/demo; the tool runs embedded, in a private mount namespace
# whose /var/log is a temporary folder, once per way of reading the logs:
#
#   logs ID -o json | -o csv | -o text, summary ID, and the menus' logs view
#
# Each run prints its peak RSS (/usr/bin/time), its exit status and the first
# line of its standard error. TOOL=path measures another build of the tool
# (an older one has no summary command; that run then says so).
#
# usage: sudo bench/large_field.sh   (environment: BUILD_DIR=build-session BEYOND_MB=1024
#                                     TABLES="within beyond" TOOL=...)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-session}
case "$build" in /*) ;; *) build=$root/$build ;; esac
beyond_mb=${BEYOND_MB:-1024}
event=f3a1c9e2-5b7d-4e10-9a3c-1d2e3f4a5b61  # the first suggestion of sim/demo

[ "$(id -u)" -eq 0 ] || { echo "large_field.sh: needs root (private mount namespace over /var/log)" >&2; exit 1; }
[ -x /usr/bin/time ] || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null; }

# The stand-in service optimised too (TG_CHECK_CODE_OPTIONS empty), as the
# session benchmark builds it: unoptimised, it takes longer to send a
# gigabyte than the tool's stall limit allows.
echo "== building (RelWithDebInfo) in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTG_TESTS=OFF -DTG_CHECK_CODE_OPTIONS= >/dev/null
cmake --build "$build" --target tarn-gate-tuning-tool tg_sim -j "$(nproc)" >/dev/null
tool=${TOOL:-$build/tarn-gate-tuning-tool}

work=$build/large-field
rm -rf "$work" && mkdir -p "$work/varlog"
cp -r "$root/sim/demo" "$work/data"
python3 - "$work" "$beyond_mb" <<'PY'
import sys
work, beyond = sys.argv[1], int(sys.argv[2])
half = 8 << 20
with open(f"{work}/within.csv", "wb") as f:  # 16 MiB less 1 KiB of field
    f.write(b"id,sample\n1,\"" + b"\x01" * half + b"y" * (half - 1024) + b"\"\n2,x\n")
with open(f"{work}/beyond.csv", "wb") as f:
    f.write(b"id,sample\n1,\"")
    block = b"x" * (1 << 20)
    for _ in range(beyond):
        f.write(block)
    f.write(b"\"\n")
PY

service_pid=""
trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
"$build/sim/tarn-gate-sim-service" --data "$work/data" --port 0 --port-file "$work/port" >/dev/null 2>&1 </dev/null &
service_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
host=127.0.0.1:$(<"$work/port")
"$build/sim/tarn-gate-sim-scenario" --env embedded --data "$work/data" --out "$work/programs.json"

# One run: the table, a name for it, and the tool's arguments after -env
# embedded; the menus' answers on standard input (unread by a command).
measure() {
  local table=$1 name=$2
  shift 2
  ln -sf "$work/$table.csv" "$work/data/logs/$event.csv"
  unshare -m --propagation private sh -c 'mount --bind "$1/varlog" /var/log && shift && exec "$@"' sh "$work" \
    env TUNING_HOST="$host" PATH="$build/sim/bin:$PATH" TG_SIM_PROGRAMS="$work/programs.json" \
    /usr/bin/time -f %M -o "$work/rss" "$tool" -env embedded "$@" \
    <<<$'2\n1\n1\n1\n1\ny\nB\nB\nb\ny\nq' >"$work/out" 2>"$work/err" && status=0 || status=$?
  # What the run said: a command on standard error, the menus on standard
  # output after "Failed to retrieve logs" (their prompts go to standard error).
  local said
  if [[ $name == menus* ]]; then
    said=$(grep -A1 'Failed to retrieve logs' "$work/out" | tr '\n' ' ' || true)
    [ -n "$said" ] || said="viewed: $(grep -c '^    "sample"' "$work/out" || true) rows"
  else
    said=$(grep -m1 -v '^$' "$work/err" || true)
  fi
  # The end of a message says why.
  printf '%-7s %-13s %9s kB peak  status %s  %s\n' "$table" "$name" "$(tail -1 "$work/rss")" "$status" \
    "$(rev <<<"$said" | cut -c1-100 | rev)"
  rm -f "$work/out"
}

echo "== machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); tool: $tool"
for table in ${TABLES:-within beyond}; do
  measure "$table" "logs -o json" logs "$event" -asset shop-frontend -o json
  measure "$table" "logs -o csv" logs "$event" -asset shop-frontend -o csv
  measure "$table" "logs -o text" logs "$event" -asset shop-frontend
  measure "$table" "summary" summary "$event" -asset shop-frontend
  measure "$table" "menus, view" # the answers walk to the suggestion and view its logs
done
