#!/usr/bin/env bash
# Scripted-session benchmark: the real tool, embedded with TUNING_HOST, against
# the stand-in tuning service serving 200 assets x 50 suggestions, one of them
# with a 100,000-row logs table. The operator's answers come from a file: view
# statistics, enter the tuning menu, open the all-assets list, pick the
# suggestion with the big logs, view them (y) or export them or both
# (ACTION=view, export or both), set a decision, save, quit.
#
# Measured whole-process, standard output to /dev/null: /usr/bin/time -v (wall
# time, peak RSS) and hyperfine (median of RUNS runs). Then the recorded
# requests are replayed against the service alone, so the tool's own share can
# be told. Figures go to standard output; bench/session/README.md holds the
# last ones written down.
#
# usage: bench/session/run.sh     (environment: BUILD_DIR=build-session RUNS=10
#                                  ASSETS=200 EVENTS=50 ROWS=100000 ACTION=view|export|both
#                                  RUNS=0: only the session under /usr/bin/time
#                                  KEEP=1 keeps the work folder
#                                  SERVICE=another build of tarn-gate-sim-service)
# Needs root: each run gets a private mount namespace whose /var/log is a
# temporary folder, so the tool's log file never lands in the machine's /var/log.
set -euo pipefail
action=${ACTION:-view}
case "$action" in
  view) logs_answers=$'1\ny' ;;
  export) logs_answers='2' ;;
  both) logs_answers=$'1\ny\n2' ;;
  *) echo "run.sh: ACTION is view, export or both" >&2; exit 2 ;;
esac
. "$(dirname "$0")/common.sh"

# The answers, one a line.
cat >"$work/run/answers" <<EOF
1
2
1
1
$big_position
$logs_answers
3
2
S
y
B
b
y
q
EOF

echo "== machine"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores; memory: $(free -m | awk '/Mem:/{print $2}') MB"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== one session under /usr/bin/time -v"
: >"$work/run/requests.jsonl"
TIME_CMD="/usr/bin/time -v -o $work/run/time.txt" "$work/run/session.sh" ||
  { echo "run.sh: the session failed:" >&2; tail -c 2000 "$work/run/stderr" >&2; exit 1; }
grep -E 'Elapsed|Maximum resident|User time|System time' "$work/run/time.txt"
cp "$work/run/requests.jsonl" "$work/run/requests.session.jsonl"
# The session did what it is meant to: the big logs fetched, one decision sent.
grep -q "\"query\":\"id=$big_id\"" "$work/run/requests.session.jsonl" &&
  grep -q '"method":"POST","path":"/api/v2/assets/[^"]*/tuning"' "$work/run/requests.session.jsonl" ||
  { echo "run.sh: the session did not fetch the big logs and send a decision" >&2; exit 1; }
echo "requests of one session: $(wc -l <"$work/run/requests.session.jsonl")"
echo "log file after one session: $(du -h "$work/run/varlog/vesk_agent/tarn-gate-tool.log" | cut -f1)"
echo "logs: $rows rows, $(stat -c %s "$data/logs/$big_id.csv" 2>/dev/null || echo "?") bytes; action: $action"
ls -l "$work/run/varlog/vesk_agent/" | grep viewLogs || true

if [ "$runs" -eq 0 ]; then
  # RUNS=0: the one measured session only (for the largest tables).
  cp "$work/run/events.orig" "$data/$big_events_file"
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

echo "== hyperfine, $runs runs"
hyperfine --runs "$runs" --warmup 1 --shell=none --output=null \
  --export-json "$work/run/hyperfine.json" "$work/run/session.sh"
python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("median %.3f s; means: user %.3f s, system %.3f s" % (r["median"], r["user"], r["system"]))' \
  "$work/run/hyperfine.json"

echo "== the service alone: the session's requests replayed"
python3 "$here/replay.py" "$work/run/requests.session.jsonl" "$host" "$runs" fresh
python3 "$here/replay.py" "$work/run/requests.session.jsonl" "$host" 3 reuse
cp "$work/run/events.orig" "$data/$big_events_file"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
