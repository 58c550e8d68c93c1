#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool.
#
# With options, or on a machine where a real agent is found (a Helm release of
# tarn-gate, a running tarngate/agent container, or veskctl reporting Running),
# the tool runs as is. Otherwise it runs against the bundled simulated
# environment: a stand-in tuning service with demo data and stand-in outside
# programs (sim/README.md).
#
# When build/ is current the tool starts at once; otherwise the build shows
# its progress on standard error (standard output stays the tool's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/bootstrap.sh >&2

targets=(tarn-gate-tuning-tool tg_sim)
current() {
  [[ -f build/build.ninja ]] && ninja -C build -n "${targets[@]}" 2>/dev/null | grep -qx 'ninja: no work to do.'
}
if ! current; then
  if [[ -f build/build.ninja ]]; then
    echo "run: bringing build/ up to date" >&2
  else
    echo "run: building the tool and the simulated environment in build/ (a few minutes the first time)" >&2
  fi
  TG_TARGETS="${targets[*]}" scripts/build.sh build >&2
fi

real_agent() {
  { command -v helm >/dev/null && helm list -A 2>/dev/null | grep -q tarn-gate; } ||
    { command -v docker >/dev/null && docker ps 2>/dev/null | grep -q "tarngate/agent"; } ||
    { command -v veskctl >/dev/null && veskctl -s 2>/dev/null | grep -q Running; }
}

if (($# > 0)) || real_agent; then
  exec build/tarn-gate-tuning-tool "$@"
fi

echo "No tarn-gate agent found on this machine: starting the simulated environment (sim/README.md)." >&2
exec sim/demo.sh build
