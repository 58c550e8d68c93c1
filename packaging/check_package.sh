#!/usr/bin/env bash
# Builds the Debian package from BUILD_DIR, lists it, unpacks it into a
# temporary root with dpkg-deb -x and runs the unpacked tool's -version and
# -help.
#   check_package.sh BUILD_DIR VERSION BUILT_TOOL
# The unpacked tool runs in a private mount namespace with an empty /var/log,
# so its log never reaches the machine's; without root that cannot be made and
# the check is skipped (status 77).
set -euo pipefail
build=$1 version=$2 built_tool=$3
name=tarn-gate-tuning-tool

fail() { echo "package: $*" >&2; exit 1; }
for p in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$p" >/dev/null || fail "$p is missing (scripts/bootstrap.sh installs it)"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tg-package.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log" >&2
  fail "cpack failed"
}
debs=("$tmp/out/${name}_${version}_"*.deb)
[[ -f ${debs[0]} ]] || fail "no ${name}_${version}_*.deb in: $(ls "$tmp/out")"
deb=${debs[0]}
echo "built $(basename "$deb")"

# Contents: exactly what an operator needs, owned by root, nothing outside /usr.
dpkg-deb -c "$deb" | tee "$tmp/contents"
awk '{print $6}' "$tmp/contents" | sed 's|/$||' | sort >"$tmp/paths"
for want in ./usr/bin/$name ./usr/share/man/man1/$name.1.gz \
  ./usr/share/bash-completion/completions/$name \
  ./usr/share/doc/$name/copyright ./usr/share/doc/$name/changelog.gz; do
  grep -qx -- "$want" "$tmp/paths" || fail "missing from the package: $want"
done
if grep -v -e '^\.$' -e '^\./usr' "$tmp/paths"; then fail "files outside /usr"; fi
if awk '$2 != "root/root"' "$tmp/contents" | grep .; then fail "files not owned by root"; fi
grep -q -- '-rwxr-xr-x .* \./usr/bin/'$name'$' "$tmp/contents" || fail "the tool is not mode 755"

# Control fields: the project's version, dependencies found by dpkg-shlibdeps.
dpkg-deb -f "$deb" Package Version Architecture Depends
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "Version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *"libc6 (>="* && $depends == *libcurl* ]] || fail "Depends lacks the libraries: $depends"
[[ $(dpkg-deb -f "$deb" Recommends) == bash-completion ]] || fail "the package does not recommend bash-completion"

# The unpacked tool: stripped, and answering as the built one does.
dpkg-deb -x "$deb" "$tmp/root"
tool=$tmp/root/usr/bin/$name
if readelf -S "$tool" | grep -q '\.debug_info'; then fail "the packaged tool is not stripped"; fi
gunzip -t "$tmp/root/usr/share/man/man1/$name.1.gz"

if [[ $(id -u) -ne 0 ]] || ! unshare -m true 2>/dev/null; then
  echo "package: not root, so the unpacked tool is not run" >&2
  exit 77
fi
mkdir "$tmp/log" "$tmp/work"
run() { # OUT STATUS_FILE ARGS...: the unpacked tool, its log kept in $tmp
  local out=$1 status=$2
  shift 2
  (cd "$tmp/work" && unshare -m sh -c 'mount --bind "$1" /var/log && shift && exec "$@"' sh "$tmp/log" "$@" \
    </dev/null >"$out" 2>"$out.err"; echo $? >"$status")
}
run "$tmp/version" "$tmp/version.status" "$tool" -version
printf -- '---- Quorvath tarn-gate-config tool version ----\n%s\n' "$version" >"$tmp/version.want"
[[ $(<"$tmp/version.status") == 0 ]] || fail "-version ended with status $(<"$tmp/version.status")"
cmp "$tmp/version" "$tmp/version.want" || fail "-version printed: $(<"$tmp/version")"

run "$tmp/help" "$tmp/help.status" "$tool" -help
run "$tmp/help.built" "$tmp/help.built.status" "$built_tool" -help
[[ $(<"$tmp/help.status") == 0 ]] || fail "-help ended with status $(<"$tmp/help.status")"
grep -q -- '-version' "$tmp/help" || fail "-help printed: $(<"$tmp/help")"
cmp "$tmp/help" "$tmp/help.built" || fail "the packaged -help differs from the built tool's"
echo "the unpacked tool answers -version with $version and -help as built"
