#!/usr/bin/env bash
# Repeated-visit benchmark: the same real tool and stand-in service as run.sh,
# with an operator who opens the suggestion with the 100,000-row logs table
# again and again. Each visit picks it in the all-assets selection screen (the
# logs are fetched and the suggestion screen built), shows the logs (y) and
# goes back to the list. A session of N visits enters the tuning screen, opens
# the all-assets list, makes its N visits, goes back to the main menu and
# quits. Peak RSS must not grow with N: a suggestion screen and its logs are
# freed when the operator leaves it.
#
# usage: bench/session/visits.sh [N ...]   (default: 1 10 30; environment as for run.sh)
# Needs root, as run.sh.
set -euo pipefail
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 10 30)
. "$(dirname "$0")/common.sh"

echo "== machine"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores; memory: $(free -m | awk '/Mem:/{print $2}') MB"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

printf '%-8s %-12s %-14s %s\n' visits "wall (s)" "peak RSS (MB)" "logs fetched"
for n in "${counts[@]}"; do
  answers=$work/run/answers-$n
  {
    printf '2\n1\n'
    for _ in $(seq "$n"); do printf '1\n%s\n1\ny\nB\n' "$big_position"; done
    printf 'B\nb\ny\nq\n'
  } >"$answers"
  : >"$work/run/requests.jsonl"
  TIME_CMD="/usr/bin/time -v -o $work/run/time-$n.txt" "$work/run/session.sh" "$answers" ||
    { echo "visits.sh: the session of $n visits failed:" >&2; tail -c 2000 "$work/run/stderr" >&2; exit 1; }
  fetched=$(grep -c "\"query\":\"id=$big_id\"" "$work/run/requests.jsonl" || true)
  [ "$fetched" -eq "$n" ] || { echo "visits.sh: $fetched fetches of the big logs, not $n" >&2; exit 1; }
  wall=$(awk -F': ' '/Elapsed/{print $2}' "$work/run/time-$n.txt")
  rss=$(awk -F': ' '/Maximum resident/{printf "%.1f", $2 / 1024}' "$work/run/time-$n.txt")
  printf '%-8s %-12s %-14s %s\n' "$n" "$wall" "$rss" "$fetched"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
