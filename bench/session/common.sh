# Shared set-up of the scripted-session benchmarks (sourced by run.sh and
# visits.sh): builds the tool and the stand-ins, generates the data set once,
# starts the stand-in service on a copy of it, writes the scenario of the
# stand-in programs and the one-session script session.sh. Sets root, here,
# build, tool, work, data, host, runs and the big_* variables of big.txt; the
# service is stopped on exit.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
here=$root/bench/session
build=${BUILD_DIR:-$root/build-session}
case "$build" in /*) ;; *) build=$root/$build ;; esac
runs=${RUNS:-10}
assets=${ASSETS:-200}
events=${EVENTS:-50}
rows=${ROWS:-100000}

[ "$(id -u)" -eq 0 ] || { echo "$(basename "$0"): needs root (private mount namespace over /var/log)" >&2; exit 1; }
need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
command -v python3 >/dev/null || need+=(python3)
if ((${#need[@]})); then
  echo "installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

echo "== building (RelWithDebInfo, the default build) in $build"
# The stand-in service is built optimised here (TG_CHECK_CODE_OPTIONS empty):
# a session's wall time includes every answer of the service, and unoptimised
# it spends about 1 s of CPU on one session's 403 requests, twice the tool's.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTG_TESTS=OFF -DTG_CHECK_CODE_OPTIONS= >/dev/null
cmake --build "$build" --target tarn-gate-tuning-tool tg_sim -j "$(nproc)" >/dev/null
tool=$build/tarn-gate-tuning-tool

work=$build/session
data_key="$assets-$events-$rows"
mkdir -p "$work"
if [ ! -f "$work/data-$data_key/big.txt" ]; then
  echo "== generating the data set ($assets assets x $events suggestions, $rows log rows)"
  rm -rf "$work/data-$data_key"
  python3 "$here/gen_data.py" "$work/data-$data_key" "$assets" "$events" "$rows"
fi
rm -rf "$work/run"
mkdir -p "$work/run/varlog"
cp -r "$work/data-$data_key" "$work/run/data"
data=$work/run/data
# shellcheck disable=SC1090
. <(sed 's/^/big_/' "$data/big.txt")
cp "$data/$big_events_file" "$work/run/events.orig"

service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  if [ "${KEEP:-}" != 1 ]; then rm -rf "$work/run"; else echo "work folder kept: $work/run" >&2; fi
}
trap cleanup EXIT

service=${SERVICE:-$build/sim/tarn-gate-sim-service}
"$service" --data "$data" --port 0 --port-file "$work/run/port" \
  --record "$work/run/requests.jsonl" >"$work/run/service.log" 2>&1 </dev/null &
service_pid=$!
for _ in $(seq 100); do [ -s "$work/run/port" ] && break; sleep 0.1; done
[ -s "$work/run/port" ] || { echo "$(basename "$0"): the service did not start" >&2; cat "$work/run/service.log" >&2; exit 1; }
host=127.0.0.1:$(<"$work/run/port")
"$build/sim/tarn-gate-sim-scenario" --env embedded --data "$data" --out "$work/run/programs.json"

# One session with the answers of the file named by its argument (default
# $work/run/answers): the decision of the previous session is undone and the
# log file removed first, so every run sees the same suggestions and starts a
# new log. TIME_CMD, when set, is put before the tool.
cat >"$work/run/session.sh" <<EOF
#!/bin/sh
cp "$work/run/events.orig" "$data/$big_events_file"
rm -f "$work/run/varlog/vesk_agent/tarn-gate-tool.log"
exec env ANSWERS="\${1:-$work/run/answers}" unshare -m --propagation private sh -c 'mount --bind "$work/run/varlog" /var/log && \
  cd "$work/run" && exec env TZ=EET-2 TUNING_HOST=$host PATH="$build/sim/bin:\$PATH" \
  TG_SIM_PROGRAMS="$work/run/programs.json" \${TIME_CMD:-} "$tool" -env embedded <"\$ANSWERS" >/dev/null 2>"$work/run/stderr"'
EOF
chmod +x "$work/run/session.sh"
