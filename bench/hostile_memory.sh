#!/usr/bin/env bash
# Hostile-answer memory benchmark: the peak RSS of the real tool when the
# tuning service sends answers that are within the tool's size caps but cost
# far more once decoded, or hold one enormous field. hostile_service.py serves
# them (the same answer for every asset); the tool runs embedded with
# TUNING_HOST under /usr/bin/time -v, its standard output counted by wc.
#
# usage: sudo bench/hostile_memory.sh [CASE ...]     (default: every case, in this order)
#
#   events-4m-json   events -o json       4,000,000 minimal events {"id":"N"} (a 63.8 MiB answer)
#   events-4m-text   events -o text       the same answer
#   events-4m-menus  the menus' all-assets list (answers 2, 1, B, b, y, q)
#   events-1m-json, events-1m-text, events-1m-menus    the same with 1,000,000 events (15.3 MiB)
#   events-20k-menus the menus' all-assets list of 20,000 events an asset: with several
#                    assets, as many records as the menus may keep
#   stats-keys       stats                a statistics mapping of minimal unknown keys, 63.8 MiB
#   stats-field      stats                a statistics mapping with one 63.8 MiB text value
#   logs-json        logs ID -o json      a logs answer with one field of 1 GiB
#   logs-csv         logs ID -o csv       the same answer
#
# Knobs (environment): ASSETS=1 (assets in the policy, each sent the same
# answer: several add up), LOGS_FIELD=1073741824 (bytes of the big field),
# TIMEOUT=900 (seconds a case may run before it is ended and reported so),
# BUILD_DIR=build-sites, TOOL=PATH (another build of the tool), KEEP=1 (keep
# the work folder). Figures go to standard output and to
# BUILD_DIR/hostile_memory/results.md.
#
# The tool writes its log into a private /var/log (whole_tool.sh); the logs
# cases also write a temporary copy of the logs under $TMPDIR, so they need
# about twice LOGS_FIELD of free disk (the log line of a logs fetch may hold
# the whole answer once more).
set -euo pipefail
. "$(dirname "$0")/whole_tool.sh"

cases=("$@")
((${#cases[@]})) || cases=(events-4m-json events-4m-text events-4m-menus events-1m-json events-1m-text events-1m-menus
  stats-keys stats-field logs-json logs-csv)
assets=${ASSETS:-1}
logs_field=${LOGS_FIELD:-1073741824}
limit=${TIMEOUT:-900}
out=$work/results.md

service_pid="" service_args=""
cleanup() {
  stop "$service_pid"
  if [ "${KEEP:-}" = 1 ]; then echo "work folder kept: $run" >&2; else rm -rf "$run"; fi
}
trap cleanup EXIT

# The policy: ASSETS assets, read through the stand-in cat.
mkdir -p "$run/data"
python3 -c 'import json,sys; json.dump(["hostile-%d" % i for i in range(int(sys.argv[1]))], open(sys.argv[2], "w"))' \
  "$assets" "$run/data/assets.json"
"$build/sim/tarn-gate-sim-scenario" --env embedded --data "$run/data" --out "$run/programs.json"
printf '2\n1\nB\nb\ny\nq\n' >"$run/answers-menus"

service() { # ARGS...: (re)start the service unless it already runs with these
  [ "$service_args" = "$*" ] && return 0
  stop "$service_pid"
  rm -f "$run/port"
  python3 "$here/hostile_service.py" --port-file "$run/port" "$@" 2>"$run/service.log" </dev/null &
  service_pid=$!
  service_args="$*"
  wait_port "$run/port"
  sed 's/^/  service: /' "$run/service.log"
}

{
  echo "# hostile_memory.sh, $(date -u '+%Y-%m-%d %H:%M UTC'), tool $tool, $assets asset(s)"
  machine_line
  echo
  echo "| case | command | exit status | wall (s) | peak RSS (MiB) | standard output (bytes) |"
  echo "|---|---|---|---|---|---|"
} | tee "$out"

for c in "${cases[@]}"; do
  stdin=/dev/null
  case "$c" in
    events-4m-* | events-1m-* | events-20k-*)
      n=4000000
      [[ $c == events-1m-* ]] && n=1000000
      [[ $c == events-20k-* ]] && n=20000
      service --events "$n"
      case "$c" in
        *-json) args=(events -o json) ;;
        *-text) args=(events -o text) ;;
        *-menus) args=() stdin=$run/answers-menus ;;
      esac ;;
    stats-keys) service --stats keys; args=(stats) ;;
    stats-field) service --stats field; args=(stats) ;;
    logs-json | logs-csv) service --logs-field "$logs_field"; args=(logs 0 -o "${c#logs-}") ;;
    *) echo "hostile_memory.sh: unknown case $c" >&2; exit 2 ;;
  esac
  rm -rf "$run/varlog/vesk_agent" "$run/tmp"
  mkdir -p "$run/tmp"
  (cd "$run" && exec env TUNING_HOST="127.0.0.1:$(<"$run/port")" PATH="$build/sim/bin:$PATH" \
    TG_SIM_PROGRAMS="$run/programs.json" TMPDIR="$run/tmp" \
    /usr/bin/time -v -o "$run/time.txt" timeout --kill-after=10 "$limit" "$tool" -env embedded "${args[@]}" \
    <"$stdin" 2>"$run/stderr" | wc -c >"$run/bytes") || true
  # The pipe's status is wc's; the tool's is in the time report (timeout
  # passes it on, and says 124 when it had to end the tool). The peak is the
  # larger of timeout's and the tool's, so the tool's.
  status=$(awk -F': ' '/Exit status/{print $2}' "$run/time.txt")
  grep -q 'Command terminated by signal' "$run/time.txt" &&
    status="signal $(awk '/Command terminated by signal/{print $NF}' "$run/time.txt")"
  [ "$status" = 124 ] && status="ended after ${limit} s"
  shown=${args[*]:-menus}
  echo "| $c | \`$shown\` | $status | $(time_wall "$run/time.txt") | $(time_rss "$run/time.txt") | $(<"$run/bytes") |" |
    tee -a "$out"
  if [ "$status" != 0 ]; then tail -c 600 "$run/stderr" | sed 's/^/  stderr: /'; fi
  rm -f "$run/time.txt"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out"
