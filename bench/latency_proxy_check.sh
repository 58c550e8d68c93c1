#!/usr/bin/env bash
# latency_proxy passes every byte through, in order, both ways: a logs answer
# of a few MB (many reads and held pieces) comes out of the proxy as the
# stand-in service sent it, the service's end of data ends the client's read,
# and two requests on one connection get their two answers.
#
#   bench/latency_proxy_check.sh BUILD_DIR
set -euo pipefail
export LC_ALL=C

build=$(cd "${1:?usage: latency_proxy_check.sh BUILD_DIR}" && pwd -P)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-gate-proxycheck.XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

wait_port() { # FILE
  for _ in $(seq 100); do [[ -s $1 ]] && return 0; sleep 0.1; done
  echo "FAIL: no port in $1" >&2
  exit 1
}

# Sends the raw REQUESTS to PORT and writes everything that comes back to OUT
# until the other side ends the connection.
exchange() { # PORT REQUESTS OUT
  exec 3<>"/dev/tcp/127.0.0.1/$1"
  printf '%b' "$2" >&3
  timeout 20 cat <&3 >"$3"
  exec 3<&-
}

cp -r "$here/../sim/demo" "$work/data"
event=1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4efa
# About 2.7 MB of rows that differ from each other, so a piece lost, repeated or
# swapped shows in the comparison.
awk 'BEGIN { print "eventTime,httpUriPath,matchedSample"
             for (i = 0; i < 60000; i++) printf "2026-12-%02d,/item/%d,\"say \"\"%d\"\", then go\"\n", i % 28 + 1, i, i * 7 }' \
  >"$work/data/logs/$event.csv"

"$build/sim/tarn-gate-sim-service" --data "$work/data" --port-file "$work/service.port" >"$work/service.log" 2>&1 &
pids+=($!)
wait_port "$work/service.port"
"$build/bench/latency_proxy" --to "127.0.0.1:$(<"$work/service.port")" --delay-ms 2 \
  --port-file "$work/proxy.port" >"$work/proxy.log" 2>&1 &
pids+=($!)
wait_port "$work/proxy.port"

get="GET /api/v2/assets/api-gateway/logs?id=$event HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Tenant-Id: local\r\n"
exchange "$(<"$work/service.port")" "$get""Connection: close\r\n\r\n" "$work/direct"
exchange "$(<"$work/proxy.port")" "$get""Connection: close\r\n\r\n" "$work/proxied"
failures=0
# The answers differ only in their Date line.
if ! cmp <(grep -av '^Date: ' "$work/direct") <(grep -av '^Date: ' "$work/proxied"); then
  echo "FAIL: the answer through the proxy differs from the service's" >&2
  failures=$((failures + 1))
fi
if ! grep -aq '/item/59999,"say ""419993"", then go"' "$work/proxied"; then
  echo "FAIL: the last row did not come through" >&2
  failures=$((failures + 1))
fi

# Two requests on one kept connection, the second sent once the first is
# answered, as the tool's HTTP client does.
stats="GET /api/v2/assets/admin%2Fportal/statistics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Tenant-Id: local\r\n"
exec 3<>"/dev/tcp/127.0.0.1/$(<"$work/proxy.port")"
printf '%b' "$stats\r\n" >&3
length=0
while IFS= read -r -t 30 line <&3 && [[ $line != $'\r' ]]; do
  [[ $line =~ ^Content-Length:\ ([0-9]+) ]] && length=${BASH_REMATCH[1]}
done
read -r -N "$length" -t 30 first <&3 || true
printf '%b' "$stats""Connection: close\r\n\r\n" >&3
second=$(timeout 20 cat <&3)
exec 3<&-
if [[ $first != '{"statistics":'* || $second != *'{"statistics":'* ]]; then
  echo "FAIL: two requests on one connection: [$first] [$second]" >&2
  failures=$((failures + 1))
fi
((failures == 0))
