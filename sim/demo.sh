#!/usr/bin/env bash
# Runs the real tool against the simulated environment with the demo data.
#
#   sim/demo.sh [--env docker|k8s|embedded] [BUILD_DIR] [-- more tool options]
#   sim/demo.sh --env k8s -- events shop-frontend -o json    # one command, no menus
#
# The service serves a copy of sim/demo (decisions change the copy only) on a
# free port of 127.0.0.1; the stand-in programs come first on PATH. The tool
# talks to the terminal directly; when it ends, everything started here is
# stopped. TG_SIM_KEEP=1 keeps the work folder (requests.jsonl, calls.jsonl,
# service.log) and prints where it is.
set -uo pipefail

env_kind=docker
build=""
extra=()
while (($#)); do
  case $1 in
    --env) env_kind=${2:?--env needs a value}; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${build:-${TG_BUILD_DIR:-$root/build}}" 2>/dev/null && pwd -P) || {
  echo "demo: build folder not found; build first (scripts/build.sh build)" >&2
  exit 1
}
tool=$build/tarn-gate-tuning-tool
for f in "$tool" "$build/sim/tarn-gate-sim-service" "$build/sim/tarn-gate-sim-scenario" "$build/sim/bin/kubectl"; do
  [[ -x $f ]] || { echo "demo: $f is missing; build first (scripts/build.sh build)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-gate-demo.XXXXXX")
service_pid=""
cleanup() {
  [[ -n $service_pid ]] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  # Forwardings the tool did not stop (it normally does).
  if [[ -s $work/pids ]]; then
    while read -r pid; do
      # Only if that process is still our stand-in (process IDs get reused).
      [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$build/sim/tarn-gate-sim-program" ]] && kill "$pid" 2>/dev/null
    done <"$work/pids"
  fi
  if [[ ${TG_SIM_KEEP:-} == 1 ]]; then
    echo "demo: work folder kept: $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 131' QUIT
trap 'exit 129' HUP
trap 'exit 143' TERM

cp -r "$root/sim/demo" "$work/data"
# The service runs in a session of its own, so the keys typed at the terminal
# (Ctrl-C in the pager, Ctrl-\) reach the tool and never the service; the
# traps above and cleanup stop it. setsid does not fork here (a background
# job of a script leads no process group), so $! is the service itself.
setsid "$build/sim/tarn-gate-sim-service" --data "$work/data" --port 0 --port-file "$work/port" \
  --record "$work/requests.jsonl" >"$work/service.log" 2>&1 </dev/null &
service_pid=$!
for _ in $(seq 100); do
  [[ -s $work/port ]] && break
  sleep 0.1
done
[[ -s $work/port ]] || { echo "demo: the service did not start:" >&2; cat "$work/service.log" >&2; exit 1; }
port=$(<"$work/port")

scenario=("$build/sim/tarn-gate-sim-scenario" --env "$env_kind" --data "$work/data" --out "$work/programs.json")
case $env_kind in
  docker)
    # In Docker the tool would talk to port 80 of the tuning container's
    # address; naming the host skips that detection.
    "${scenario[@]}" || exit 1
    args=(-env docker -agent demo-agent -tuning-host "127.0.0.1:$port") ;;
  k8s)
    "${scenario[@]}" --forward-to-port-file "$work/port" || exit 1
    args=(-env k8s) ;;
  embedded)
    "${scenario[@]}" || exit 1
    export TUNING_HOST=127.0.0.1:$port
    args=(-env embedded) ;;
  *) echo "demo: unknown environment: $env_kind (docker, k8s or embedded)" >&2; exit 2 ;;
esac

# While the tool runs, the interrupt and quit keys are the tool's to answer
# (it ignores them while its pager runs): this script only waits, and then
# stops the service with the tool's own status. A trap that runs a command
# (unlike an ignored signal) is not handed down to the tool.
trap : INT QUIT
PATH="$build/sim/bin:$PATH" TG_SIM_PROGRAMS="$work/programs.json" TG_SIM_CALLS="$work/calls.jsonl" \
  TG_SIM_PIDS="$work/pids" "$tool" "${args[@]}" "${extra[@]}"
