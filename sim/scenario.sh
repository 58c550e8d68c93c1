#!/usr/bin/env bash
# Writes a ready-made programs scenario for one kind of host.
#
#   sim/scenario.sh ENV DATA_DIR OUT [options of tarn-gate-sim-scenario]
#
# ENV is docker, k8s or embedded; the agent policy is made from
# DATA_DIR/assets.json. k8s needs --forward-to HOST:PORT or
# --forward-to-port-file FILE (the service's port file). The build folder is
# TG_BUILD_DIR, by default build/ of the checkout.
set -euo pipefail
if (($# < 3)); then
  sed -n '2,10p' "$0" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TG_BUILD_DIR:-$root/build}
exec "$build/sim/tarn-gate-sim-scenario" --env "$1" --data "$2" --out "$3" "${@:4}"
