#!/usr/bin/env bash
# Builds the Debian package build/packages/tarn-gate-tuning-tool_VERSION_ARCH.deb
# (the tool in /usr/bin, its manual page and bash completion) and, when
# lintian is installed, checks it. Install it with dpkg -i FILE.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/bootstrap.sh
TG_TARGETS="tarn-gate-tuning-tool tg_package_docs" scripts/build.sh build
rm -f build/packages/*.deb
(cd build && cpack >/dev/null)
deb=$(ls build/packages/*.deb)
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends

if command -v lintian >/dev/null; then
  echo "package: lintian says:"
  lintian --info "$deb" || true
else
  echo "package: lintian is not installed; skipping its check (apt-get install lintian)"
fi
