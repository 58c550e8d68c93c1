# Shared set-up of the whole-tool benchmarks (sourced by large_site.sh and
# hostile_memory.sh): installs what measuring needs, runs the calling script
# again inside private mount and network namespaces, builds the tool, the
# stand-ins and latency_proxy optimised, and gives the run a /var/log of its
# own. Sets root, here, build, tool, work and run; `stop PID...` ends
# processes this script started.
#
# The namespaces keep everything to this run: the tool's log file goes to a
# temporary /var/log, and the ports it listens on (the Kubernetes cases'
# forwarding on 9999..9992 among them) are its own, whoever else uses them on
# the machine. Needs root.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
here=$root/bench
script=$(basename "$0")

if [ -z "${TG_BENCH_INSIDE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "$script: needs root (private mount and network namespaces)" >&2; exit 1; }
  need=()
  command -v hyperfine >/dev/null || need+=(hyperfine)
  [ -x /usr/bin/time ] || need+=(time)
  command -v python3 >/dev/null || need+=(python3)
  command -v curl >/dev/null || need+=(curl)
  command -v ip >/dev/null || need+=(iproute2)
  if ((${#need[@]})); then
    echo "installing ${need[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  fi
  exec unshare --mount --net --propagation private env TG_BENCH_INSIDE=1 "$0" "$@"
fi
ip link set lo up

build=${BUILD_DIR:-$root/build-sites}
case "$build" in /*) ;; *) build=$root/$build ;; esac
echo "== building (RelWithDebInfo, the stand-ins and latency_proxy optimised) in $build"
# The stand-ins are built optimised (TG_CHECK_CODE_OPTIONS empty): their time
# is part of every figure, and unoptimised they cost more than the tool.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTG_TESTS=OFF -DTG_BENCH=ON \
  -DTG_CHECK_CODE_OPTIONS= >/dev/null
cmake --build "$build" --target tarn-gate-tuning-tool tg_sim latency_proxy -j "$(nproc)" >/dev/null
tool=${TOOL:-$build/tarn-gate-tuning-tool}
[ -x "$tool" ] || { echo "$script: no tool at $tool" >&2; exit 1; }

work=$build/${script%.sh}
run=$work/run
rm -rf "$run"
mkdir -p "$run/varlog"
mount --bind "$run/varlog" /var/log

stop() { # PID...
  local p
  for p in "$@"; do [ -n "$p" ] && kill "$p" 2>/dev/null || true; done
  for p in "$@"; do [ -n "$p" ] && wait "$p" 2>/dev/null || true; done
}

wait_port() { # FILE
  for _ in $(seq 1200); do [ -s "$1" ] && return 0; sleep 0.1; done
  echo "$script: no port in $1" >&2
  return 1
}

machine_line() {
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
    "$(free -m | awk '/Mem:/{print $2}') MB; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
}

# Seconds and peak RSS (MiB) from a /usr/bin/time -v report.
time_wall() { awk -F': ' '/Elapsed/{n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; printf "%.3f", s}' "$1"; }
time_rss() { awk -F': ' '/Maximum resident/{printf "%.1f", $2 / 1024}' "$1"; }
