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

# Ninja itself finds out whether build/ is current (a dry run cannot: the
# source globs are checked by running). Its chatter about a build with nothing
# to do is dropped, so a current build starts the tool at once.
targets=(tarn-gate-tuning-tool tg_sim)
if [[ -f build/build.ninja ]] && grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' build/CMakeCache.txt 2>/dev/null; then
  build=(ninja -C build -j "$(nproc)" "${targets[@]}")
  what="run: bringing the tool and the simulated environment in build/ up to date"
else
  # Someone trying the tool gets it built even where a newer compiler warns.
  build=(env TG_TARGETS="${targets[*]}" scripts/build.sh build -DTG_WERROR=OFF)
  what="run: building the tool and the simulated environment in build/ (about a minute on 2 idle cores)"
fi
show_progress() {
  local line shown=""
  while IFS= read -r line; do
    case $line in
      "ninja: no work to do." | "ninja: Entering directory"* | *"Re-checking globbed directories"*) continue ;;
    esac
    if [[ -z $shown ]]; then
      echo "$what"
      shown=1
    fi
    printf '%s\n' "$line"
  done
}
"${build[@]}" 2>&1 | show_progress >&2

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
