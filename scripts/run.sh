#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/bootstrap.sh
scripts/build.sh build -DTG_TESTS=OFF
exec build/tarn-gate-tuning-tool "$@"
