#!/usr/bin/env bash
# Smoke test of the simulated environment: the stand-in service answers its
# endpoints with the framing the tool relies on, the failure switches bite,
# the stand-in programs answer from a scenario, and the stand-in kubectl
# really forwards a local port, and fails at once on a port that is taken.
#
#   sim/selftest.sh BUILD_DIR
set -uo pipefail
export LC_ALL=C

build=$(cd "${1:?usage: selftest.sh BUILD_DIR}" && pwd -P)
here=$(cd "$(dirname "$0")" && pwd)
bin=$build/sim/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-gate-simtest.XXXXXX")
pids=()
failures=0

cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  if [[ -s $work/pids ]]; then
    while read -r p; do
      # Only if that process is still our stand-in (process IDs get reused).
      [[ $(readlink "/proc/$p/exe" 2>/dev/null) == "$build/sim/tarn-gate-sim-program" ]] && kill "$p" 2>/dev/null
    done <"$work/pids"
  fi
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { # DESCRIPTION ACTUAL EXPECTED
  [[ $2 == "$3" ]] || fail "$1: got [$2], want [$3]"
}
contains() { # DESCRIPTION TEXT PART
  [[ $2 == *"$3"* ]] || fail "$1: [$3] not in [$2]"
}

# One HTTP exchange over bash's /dev/tcp; sets STATUS and BODY.
http() { # METHOD PORT TARGET [BODY]
  local method=$1 port=$2 target=$3 body=${4-} response
  STATUS="" BODY=""
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
  printf '%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Tenant-Id: local\r\nConnection: close\r\nContent-Length: %d\r\n\r\n%s' \
    "$method" "$target" "${#body}" "$body" >&3
  response=$(timeout 5 cat <&3; echo .)  # the dot keeps trailing line ends
  exec 3<&-
  response=${response%.}
  STATUS=${response#HTTP/1.1 }
  STATUS=${STATUS%% *}
  BODY=${response#*$'\r\n\r\n'}
}

wait_for() { # FILE TEXT
  for _ in $(seq 100); do
    [[ -f $1 ]] && grep -qF -- "$2" "$1" && return 0
    sleep 0.1
  done
  return 1
}

# --- the service ---------------------------------------------------------
cp -r "$here/demo" "$work/data"
"$build/sim/tarn-gate-sim-service" --data "$work/data" --port-file "$work/port" \
  --record "$work/requests.jsonl" >"$work/service.log" 2>&1 </dev/null &
pids+=($!)
wait_for "$work/port" "" && [[ -s $work/port ]] || { echo "service did not start" >&2; cat "$work/service.log"; exit 1; }
port=$(<"$work/port")

http GET "$port" "/api/v2/assets/admin%2Fportal/statistics"
check "statistics status" "$STATUS" 200
check "statistics prefix" "${BODY:0:14}" '{"statistics":'
check "statistics suffix" "${BODY: -2}" '}}'
contains "statistics mapping" "$BODY" '"totalRequests":1377'
http GET "$port" "/api/v2/assets/legacy%20billing/statistics"
contains "blank in asset ID" "$BODY" '"status":"notReady"'

count_ids() { grep -o '"id":' <<<"$1" | wc -l; }
http GET "$port" "/api/v2/assets/shop-frontend/tuning"
check "open events" "$(count_ids "$BODY")" 4
http POST "$port" "/api/v2/assets/shop-frontend/tuning" '[{"id":"f3a1c9e2-5b7d-4e10-9a3c-1d2e3f4a5b61","decision":"benign"}]'
check "decision status" "$STATUS" 200
http GET "$port" "/api/v2/assets/shop-frontend/tuning"
check "open events after a decision" "$(count_ids "$BODY")" 3
http GET "$port" "/api/v2/assets/shop-frontend/tuning/review"
check "decided events after a decision" "$(count_ids "$BODY")" 2
contains "decided event" "$BODY" '"decision":"benign"'
http POST "$port" "/api/v2/assets/shop-frontend/tuning" '[{"id":"f3a1c9e2-5b7d-4e10-9a3c-1d2e3f4a5b61","decision":"undecided"}]'
http GET "$port" "/api/v2/assets/shop-frontend/tuning"
check "undecided moves back" "$(count_ids "$BODY")" 4
http POST "$port" "/api/v2/assets/shop-frontend/tuning" '[{"id":"no-such-event","decision":"benign"}]'
check "unknown event" "$STATUS" 400

http GET "$port" "/api/v2/assets/api-gateway/logs?id=1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4efa"
check "logs status" "$STATUS" 200
contains "logs CSV" "$BODY" '/health,"q","shoes, red",Detect,<nil>'
http POST "$port" "/api/v2/process-table" '[{"mgmtId":"shop-frontend","intelligenceId":""}]'
check "process-table" "$STATUS $BODY" "200 "
http GET "$port" "/api/v2/assets/nowhere/statistics"
check "unknown asset" "$STATUS" 404
http GET "$port" "/api/v2/assets/admin%2/statistics"
check "broken escape" "$STATUS" 400

# Failure switches, flipped while the service runs.
cat >"$work/data/faults.json" <<'JSON'
[{"endpoint": "statistics", "asset": "admin/portal", "status": 503, "body": "down for maintenance"},
 {"endpoint": "tuning", "action": "not-found"},
 {"endpoint": "logs", "asset": "api-gateway", "action": "garbage"},
 {"endpoint": "review", "action": "hang"}]
JSON
http GET "$port" "/api/v2/assets/admin%2Fportal/statistics"
check "switched statistics" "$STATUS $BODY" "503 down for maintenance"
http GET "$port" "/api/v2/assets/shop-frontend/statistics"
check "other asset unaffected" "$STATUS" 200
http GET "$port" "/api/v2/assets/shop-frontend/tuning"
check "not-found switch" "$STATUS $BODY" "200 Tuning events not found"
http GET "$port" "/api/v2/assets/api-gateway/logs?id=1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4efa"
check "garbage switch" "$STATUS" 200
contains "garbage switch body" "$BODY" 'c"d'
exec 4<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /api/v2/assets/shop-frontend/tuning/review HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n' >&4
check "hang switch" "$(timeout 1 cat <&4; echo "rc=$?")" "rc=124"
exec 4<&-
rm "$work/data/faults.json"
http GET "$port" "/api/v2/assets/admin%2Fportal/statistics"
check "switch removed" "$STATUS" 200

grep -qF '{"method":"GET","path":"/api/v2/assets/admin%2Fportal/statistics","query":"","headers":{"X-Tenant-Id":"local"},"body":""}' \
  "$work/requests.jsonl" || fail "request record"
grep -qF '"query":"id=1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4efa"' "$work/requests.jsonl" || fail "query record"

# --- the stand-in programs -------------------------------------------------
export TG_SIM_CALLS=$work/calls.jsonl TG_SIM_PIDS=$work/pids
"$build/sim/tarn-gate-sim-scenario" --env k8s --data "$work/data" --out "$work/k8s.json" \
  --forward-to-port-file "$work/port" || fail "k8s scenario"
"$build/sim/tarn-gate-sim-scenario" --env docker --data "$work/data" --out "$work/docker.json" || fail "docker scenario"
"$build/sim/tarn-gate-sim-scenario" --env embedded --data "$work/data" --out "$work/embedded.json" || fail "embedded scenario"
"$build/sim/tarn-gate-sim-scenario" --env embedded --data "$work/data" --out "$work/embedded-file.json" \
  --policy-file "$work/policy" || fail "embedded scenario with a policy file"

export TG_SIM_PROGRAMS=$work/k8s.json
check "helm probe" "$(PATH=$bin:$PATH sh -c "helm list -A | grep tarn-gate | awk '{print \$9}'")" "tarn-gate-1.4.2"
tuning_pod=$(PATH=$bin:$PATH sh -c "kubectl get pods -A | grep tuning | awk '{print \$2}'")
check "tuning pod search" "$tuning_pod" "tarn-gate-tuning-7c9d4b6f5-q8m2n"
agent_pod=$(PATH=$bin:$PATH sh -c "kubectl get pods --all-namespaces -o=jsonpath='{range .items[*]}{.metadata.namespace}{\" \"}{.metadata.name}{\" \"}{.spec.containers[*].image}{\"\\n\"}{end}' | grep 'tarngate/agent' | awk '{printf \"%s\", \$2}'")
check "agent pod search" "$agent_pod" "tarn-gate-agent-6d5f7c8b9-x2k4p"
policy=$("$bin/kubectl" -n tarn exec "$agent_pod" -- cat /etc/qv/conf/rules/rules.policy)
contains "k8s policy" "$policy" '"assetId": "admin/portal"'
err=$("$bin/kubectl" get nodes 2>&1 >/dev/null); rc=$?
check "unmatched call status" "$rc" 1
contains "unmatched call complaint" "$err" "kubectl get nodes"
"$bin/docker" ps >/dev/null 2>&1; check "program missing from the scenario" "$?" 127
grep -qxF '["helm","list","-A"]' "$work/calls.jsonl" || fail "calls record"

TG_SIM_PROGRAMS=$work/docker.json
check "docker probe" "$(PATH=$bin:$PATH sh -c 'docker ps | grep "tarngate/agent"' | awk '{print $1}')" "3f9a1c2b7d4e"
check "tuning address" "$(PATH=$bin:$PATH sh -c "docker inspect --format='{{range .NetworkSettings.Networks}}{{println .IPAddress}}{{end}}' 8b2e6d0f1a9c")" "127.0.0.1"
contains "docker policy" "$("$bin/docker" exec demo-agent cat /etc/qv/conf/rules/rules.policy)" '"priority": 4'
TG_SIM_PROGRAMS=$work/embedded.json
check "embedded probe" "$("$bin/veskctl" -s | grep Running)" "Status: Running"
check "policy from its file" "$(TG_SIM_PROGRAMS=$work/embedded-file.json "$bin/cat" /etc/qv/conf/rules/rules.policy)" \
  "$("$bin/cat" /etc/qv/conf/rules/rules.policy)"
contains "embedded policy" "$("$bin/cat" /etc/qv/conf/rules/rules.policy)" '"assetId": "legacy billing"'
check "cat passes other files through" "$("$bin/cat" "$work/port")" "$port"

# --- the port forwarding ---------------------------------------------------
TG_SIM_PROGRAMS=$work/k8s.json
# Starts a forwarding of the tuning pod on PORT with its output in FILE; true
# once it listens, false once it has ended without listening. Sets FORWARDER.
forward() { # PORT FILE
  "$bin/kubectl" port-forward "$tuning_pod" -n tarn "$1:80" >"$2" 2>&1 </dev/null &
  FORWARDER=$!
  for _ in $(seq 100); do
    grep -qF "Forwarding from 127.0.0.1:$1 -> 80" "$2" && return 0
    kill -0 "$FORWARDER" 2>/dev/null || { wait "$FORWARDER"; return 1; }
    sleep 0.1
  done
  pids+=("$FORWARDER")
  return 1
}
local_port=""
for p in $(seq 19999 -1 19980); do
  if forward "$p" "$work/forward.out"; then local_port=$p; pids+=("$FORWARDER"); break; fi
done
[[ -n $local_port ]] || { fail "no free local port: $(cat "$work/forward.out")"; exit 1; }
http GET "$local_port" "/api/v2/assets/admin%2Fportal/statistics"
check "statistics through the forwarding" "$STATUS ${BODY:0:14}" '200 {"statistics":'
grep -qxF "${pids[-1]}" "$work/pids" || fail "forwarding pid not recorded"
if forward "$local_port" "$work/taken.out"; then
  pids+=("$FORWARDER")
  fail "a second forwarding listens on a taken port"
else
  contains "forwarding on a taken port fails" "$(cat "$work/taken.out")" "unable to listen on any of the requested ports"
fi

err=$(timeout 5 "$bin/kubectl" port-forward no-such-pod -n tarn "$local_port:80" 2>&1); rc=$?
check "forwarding a missing pod fails at once" "$rc" 1
contains "forwarding failure text" "$err" "NotFound"

# The service ends cleanly on SIGTERM, also with a request still hanging in
# it; under the sanitizers its log would carry their reports.
kill "${pids[0]}"
wait "${pids[0]}"; check "service exit status" "$?" 0
if grep -qE "Sanitizer|runtime error" "$work/service.log"; then fail "service: $(cat "$work/service.log")"; fi

if ((failures)); then
  echo "sim selftest: $failures failure(s)" >&2
  exit 1
fi
echo "sim selftest: ok"
