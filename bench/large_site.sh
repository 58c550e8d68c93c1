#!/usr/bin/env bash
# Large-site benchmark: the real tool against the stand-in tuning service
# serving hundreds to thousands of assets, embedded (TUNING_HOST) and in the
# simulated Kubernetes cluster (the stand-in kubectl port-forward), directly
# or behind latency_proxy, which holds every chunk N ms each way as a slow hop
# does. For every case it measures, as whole processes with standard output to
# a file:
#
#   stats   the statistics view of the menus (answers 1, q)
#   list    the all-assets list of open suggestions (2, 1, B, b, y, q)
#   start   start and quit (q): what every other figure includes
#   floor   not the tool: curl asks the statistics of every asset over the same
#           hop, as many at once as TARN_GATE_PARALLEL says (16 by default),
#           on kept connections; in the Kubernetes sim through a stand-in
#           kubectl port-forward of its own. The least that these requests
#           cost on this machine, whatever the client.
#
# wall time with hyperfine (median of RUNS runs, after one run under
# /usr/bin/time -v that gives the peak RSS and is checked: one report per asset,
# one entry per suggestion, no failures), and once the peak RSS of the
# all-assets list of a large data set (MEMORY=1, by default 2,000 assets x 50
# suggestions = 100,000).
#
# usage: sudo bench/large_site.sh        knobs (environment), with defaults:
#   ENVS="embedded k8s"        simulated environments
#   ASSETS="200 1000 5000"     site sizes
#   EVENTS=5                   open suggestions per asset in the timed cases
#   DELAYS="0 10 50"           one-way delay of the hop in ms (0: no proxy at all)
#   PARALLEL="1 default"       TARN_GATE_PARALLEL for each case ("default": unset)
#   MEASURES="stats list"      any of stats, list, start, floor
#   RUNS=5                     hyperfine runs per case (0: the checked run only)
#   LONG=20                    a case whose checked run took longer than this many
#                              seconds is not run again: that run is its figure
#   SKIP=""                    cases left out, as ENV:ASSETS:DELAY[:PARALLEL] words,
#                              e.g. "embedded:5000:50:1 k8s:5000:50:1"
#   MEMORY=1                   the memory case (0: none); MEM_ASSETS=2000 MEM_EVENTS=50
#                              MEM_DELAYS=0, with ENVS and PARALLEL as above
#   BUILD_DIR=build-sites      where the tool, the stand-ins and latency_proxy are built
#   TOOL=PATH                  another build of the tool (another branch's, main's)
#   OUT=BUILD_DIR/large_site/results.md   the table is also written there
#   KEEP=1                     keep the last case's work folder
#
# Needs root: the run happens in private mount and network namespaces
# (whole_tool.sh).
set -euo pipefail
. "$(dirname "$0")/whole_tool.sh"

envs=${ENVS:-embedded k8s}
sizes=${ASSETS:-200 1000 5000}
events=${EVENTS:-5}
delays=${DELAYS:-0 10 50}
parallels=${PARALLEL:-1 default}
measures=${MEASURES:-stats list}
runs=${RUNS:-5}
long=${LONG:-20}
skip=" ${SKIP:-} "
out=${OUT:-$work/results.md}

service_pid="" proxy_pid="" floor_pid=""
# Forwardings the tool left behind (it should leave none).
stop_forwardings() {
  local p
  [ -s "$run/forwarders" ] || return 0
  while read -r p; do
    [[ $(readlink "/proc/$p/exe" 2>/dev/null) == "$build/sim/tarn-gate-sim-program" ]] && kill "$p" 2>/dev/null || true
  done <"$run/forwarders"
  : >"$run/forwarders"
}
cleanup() {
  stop "$proxy_pid" "$service_pid" "$floor_pid"
  stop_forwardings
  if [ "${KEEP:-}" = 1 ]; then echo "work folder kept: $run" >&2; else rm -rf "$run"; fi
}
trap cleanup EXIT

# The data set of ASSETS x EVENTS, generated once (one log row: logs are not
# fetched here), and the service on a copy of it.
start_service() { # ASSETS EVENTS
  stop "$proxy_pid" "$service_pid"
  proxy_pid="" service_pid=""
  local key=$1-$2
  if [ ! -f "$work/data-$key/big.txt" ]; then
    echo "== generating the data set ($1 assets x $2 suggestions)"
    rm -rf "$work/data-$key"
    python3 "$here/session/gen_data.py" "$work/data-$key" "$1" "$2" 1 >/dev/null
  fi
  rm -rf "$run/data" "$run/service.port"
  cp -r "$work/data-$key" "$run/data"
  "$build/sim/tarn-gate-sim-service" --data "$run/data" --port-file "$run/service.port" \
    >"$run/service.log" 2>&1 </dev/null &
  service_pid=$!
  wait_port "$run/service.port"
  current_delay=""
}

# The hop: none at 0 ms, else latency_proxy in front of the service.
use_delay() { # MS
  [ "$current_delay" = "$1" ] && return 0
  stop "$proxy_pid"
  proxy_pid=""
  if [ "$1" = 0 ]; then
    cp "$run/service.port" "$run/hop.port"
  else
    rm -f "$run/proxy.port"
    "$build/bench/latency_proxy" --to "127.0.0.1:$(<"$run/service.port")" --delay-ms "$1" \
      --port-file "$run/proxy.port" >"$run/proxy.log" 2>&1 </dev/null &
    proxy_pid=$!
    wait_port "$run/proxy.port"
    cp "$run/proxy.port" "$run/hop.port"
  fi
  current_delay=$1
}

answers() { # MEASURE
  case "$1" in
    stats) printf '1\nq\n' ;;
    list) printf '2\n1\nB\nb\ny\nq\n' ;;
    start) printf 'q\n' ;;
    *) echo "large_site.sh: unknown measure $1" >&2; exit 2 ;;
  esac
}

# session.sh ENV MEASURE PARALLEL: one run of the tool, standard output to
# $run/stdout. TIME_CMD, when set, goes before the tool.
write_session() {
  cat >"$run/session.sh" <<EOF
#!/bin/sh
rm -f /var/log/vesk_agent/tarn-gate-tool.log
env=\$1 measure=\$2
if [ "\$3" != default ]; then TARN_GATE_PARALLEL=\$3; export TARN_GATE_PARALLEL; fi
if [ "\$env" = embedded ]; then TUNING_HOST=127.0.0.1:\$(cat "$run/hop.port"); export TUNING_HOST; fi
cd "$run"
PATH="$build/sim/bin:\$PATH" TG_SIM_PROGRAMS="$run/programs-\$env.json" TG_SIM_PIDS="$run/forwarders" \\
  exec \${TIME_CMD:-} "$tool" -env "\$env" <"$run/answers-\$measure" >"$run/stdout" 2>"$run/stderr"
EOF
  chmod +x "$run/session.sh"
}

# Checks the output of one run: a report for every asset, an entry for every
# suggestion, no asset that could not be read.
check_output() { # MEASURE ASSETS EVENTS
  local got want
  case "$1" in
    stats) got=$(grep -c '^Asset Id ' "$run/stdout" || true); want=$2 ;;
    list) got=$(grep -c '^Tuning Id ' "$run/stdout" || true); want=$(($2 * $3)) ;;
    *) return 0 ;;
  esac
  if [ "$got" != "$want" ] || grep -q 'could not be read' "$run/stdout"; then
    echo "large_site.sh: $1 showed $got entries, not $want:" >&2
    tail -c 1500 "$run/stdout" >&2
    tail -c 1500 "$run/stderr" >&2
    return 1
  fi
}

for m in stats list start; do answers "$m" >"$run/answers-$m"; done
write_session

header="| env | assets | delay (ms, one way) | TARN_GATE_PARALLEL | measure | wall median (s) | min - max (s) | runs | peak RSS (MiB) |"
{
  echo "# large_site.sh, $(date -u '+%Y-%m-%d %H:%M UTC'), tool $tool"
  machine_line
  echo
  echo "$header"
  echo "|---|---|---|---|---|---|---|---|---|"
} | tee "$out"

# hyperfine over COMMAND (RUNS runs): prints "median min-max" in seconds.
time_runs() { # COMMAND RUNS
  hyperfine --runs "$2" --shell=none --style=none --export-json "$run/hyperfine.json" "$1" \
    >/dev/null 2>"$run/hyperfine.err" || { cat "$run/hyperfine.err" >&2; exit 1; }
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("%.3f %.3f-%.3f" % (r["median"], r["min"], r["max"]))' "$run/hyperfine.json"
}

# The floor case: curl in place of the tool, one statistics request for every
# asset of the policy, through the hop; in the Kubernetes sim through a
# stand-in forwarding on port 9990, started for the case and ended after it.
write_floor() {
  python3 - "$run/data/assets.json" "$run/floor-urls" <<'PY'
import json, sys, urllib.parse
with open(sys.argv[2], "w") as out:
    for a in json.load(open(sys.argv[1])):
        out.write('url = "http://127.0.0.1:PORT/api/v2/assets/%s/statistics"\noutput = "/dev/null"\n'
                  % urllib.parse.quote(a, safe=""))
PY
  # floor.sh ENV PARALLEL, TIME_CMD as for session.sh.
  cat >"$run/floor.sh" <<EOF
#!/bin/sh
par=\$2
[ "\$par" = default ] && par=16
if [ "\$1" = embedded ]; then port=\$(cat "$run/hop.port"); else port=9990; fi
sed "s/PORT/\$port/" "$run/floor-urls" >"$run/floor-urls.now"
exec \${TIME_CMD:-} curl -sSf --no-progress-meter --parallel --parallel-immediate --parallel-max "\$par" -K "$run/floor-urls.now"
EOF
  chmod +x "$run/floor.sh"
}
start_floor_forwarding() { # ENV
  [ "$1" = k8s ] || return 0
  local pod
  pod=$(PATH="$build/sim/bin:$PATH" TG_SIM_PROGRAMS="$run/programs-k8s.json" kubectl get pods -A |
    awk '/tuning/{print $1, $2; exit}')
  PATH="$build/sim/bin:$PATH" TG_SIM_PROGRAMS="$run/programs-k8s.json" \
    kubectl port-forward "${pod#* }" -n "${pod%% *}" 9990:80 >"$run/floor-forward.out" 2>&1 </dev/null &
  floor_pid=$!
  for _ in $(seq 100); do grep -q '^Forwarding from' "$run/floor-forward.out" && return 0; sleep 0.05; done
  echo "large_site.sh: the stand-in forwarding did not start:" >&2
  cat "$run/floor-forward.out" >&2
  exit 1
}
measure_floor() { # ENV ASSETS EVENTS DELAY PARALLEL MEASURE RUNS
  local env=$1 assets=$2 delay=$4 par=$5 n=$7
  write_floor
  start_floor_forwarding "$env"
  TIME_CMD="/usr/bin/time -v -o $run/time.txt" "$run/floor.sh" "$env" "$par" ||
    { echo "large_site.sh: curl failed ($env $assets $delay $par)" >&2; exit 1; }
  local median range="-" rss shown_runs=1
  median=$(time_wall "$run/time.txt")
  rss=$(time_rss "$run/time.txt")
  if [ "$n" -gt 0 ]; then
    read -r median range < <(time_runs "$run/floor.sh $env $par" "$n")
    shown_runs=$n
  fi
  stop "$floor_pid"
  floor_pid=""
  echo "| $env | $assets | $delay | $par | floor (curl) | $median | $range | $shown_runs | $rss |" | tee -a "$out"
}

# One case: the checked run under /usr/bin/time -v, then hyperfine.
measure() { # ENV ASSETS EVENTS DELAY PARALLEL MEASURE RUNS
  local env=$1 assets=$2 evs=$3 delay=$4 par=$5 what=$6 n=$7
  use_delay "$delay"
  stop_forwardings
  if [ "$what" = floor ]; then
    measure_floor "$@"
    return
  fi
  TIME_CMD="/usr/bin/time -v -o $run/time.txt" "$run/session.sh" "$env" "$what" "$par" ||
    { echo "large_site.sh: the run failed ($env $assets $delay $par $what):" >&2; tail -c 2000 "$run/stderr" >&2; exit 1; }
  check_output "$what" "$assets" "$evs"
  local wall rss median range shown_runs=1
  wall=$(time_wall "$run/time.txt")
  rss=$(time_rss "$run/time.txt")
  median=$wall range="-"
  if [ "$n" -gt 0 ] && awk -v w="$wall" -v l="$long" 'BEGIN{exit !(w <= l)}'; then
    stop_forwardings
    read -r median range < <(time_runs "$run/session.sh $env $what $par" "$n")
    shown_runs=$n
  fi
  echo "| $env | $assets | $delay | $par | $what | $median | $range | $shown_runs | $rss |" | tee -a "$out"
}

for assets in $sizes; do
  start_service "$assets" "$events"
  for env in $envs; do
    "$build/sim/tarn-gate-sim-scenario" --env "$env" --data "$run/data" --out "$run/programs-$env.json" \
      --forward-to-port-file "$run/hop.port" --policy-file "$run/policy-$env"
  done
  for delay in $delays; do
    for env in $envs; do
      for par in $parallels; do
        case "$skip" in *" $env:$assets:$delay "* | *" $env:$assets:$delay:$par "*) continue ;; esac
        for what in $measures; do measure "$env" "$assets" "$events" "$delay" "$par" "$what" "$runs"; done
      done
    done
  done
done

if [ "${MEMORY:-1}" = 1 ]; then
  mem_assets=${MEM_ASSETS:-2000}
  mem_events=${MEM_EVENTS:-50}
  start_service "$mem_assets" "$mem_events"
  for env in $envs; do
    "$build/sim/tarn-gate-sim-scenario" --env "$env" --data "$run/data" --out "$run/programs-$env.json" \
      --forward-to-port-file "$run/hop.port" --policy-file "$run/policy-$env"
  done
  for delay in ${MEM_DELAYS:-0}; do
    for env in $envs; do
      for par in $parallels; do measure "$env" "$mem_assets" "$mem_events" "$delay" "$par" list 0; done
    done
  done
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out"
