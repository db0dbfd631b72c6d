#!/usr/bin/env bash
# Builds the Debian packages into build/packages/ and checks them: lintian
# (fails on an error), the service unit's offline security check (fails
# above an exposure of 2.0), the desktop entry, and each program's
# --version run from the unpacked packages. Installs nothing but the tools
# and build dependencies that are missing. The compiler's objects are kept
# in build/package-ccache for the next run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${BUILD_DIR:-$root/build}/packages"
# The compiler cache of the package builds: the scratch copy's path differs
# each run, so paths are taken relative to it and the folder is not hashed.
cache="${BUILD_DIR:-$root/build}/package-ccache"
max_exposure=2.0

"$root/scripts/setup.sh" "$root/scripts/packages.txt" "$root/scripts/packaging-packages.txt"
if ! (cd "$root" && dpkg-checkbuilddeps >/dev/null 2>&1); then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  (cd "$root" && DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get build-dep -y -qq ./)
fi

# dpkg-buildpackage writes beside the source tree: build from a copy in a
# scratch folder, so nothing lands next to the checkout.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
version="$(cd "$root" && dpkg-parsechangelog -S Version)"
src="$work/zelvan-updater-$version"
mkdir "$src"
tar -C "$root" --exclude='./build*' --exclude='./.git' --exclude='./runtime' -cf - . |
  tar -C "$src" -xf -

echo "== dpkg-buildpackage"
start=$SECONDS
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
(cd "$src" && DEB_BUILD_OPTIONS="noddebs ${DEB_BUILD_OPTIONS:-}" \
   CCACHE_DIR="$cache" CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=1 \
   dpkg-buildpackage -b -us -uc -J"$(nproc)") >"$work/build.log" 2>&1 ||
  { tail -n 60 "$work/build.log"; echo "package.sh: dpkg-buildpackage failed" >&2; exit 1; }
build_seconds=$((SECONDS - start))
rm -rf "$out"
mkdir -p "$out"
cp "$work"/*.deb "$out"/
echo "built in ${build_seconds}s:"
ls -1 "$out"

echo "== lintian"
lintian_log="$work/lintian.log"
lintian --display-info "$out"/*.deb >"$lintian_log" 2>&1 || true
cat "$lintian_log"
for level in E W I; do
  echo "lintian $level: $(grep -c "^$level: " "$lintian_log" || true)"
done
if grep -q '^E: ' "$lintian_log"; then
  echo "package.sh: lintian reports errors" >&2
  exit 1
fi

echo "== unpacked packages"
unpacked="$work/unpacked"
for deb in "$out"/*.deb; do dpkg-deb -x "$deb" "$unpacked"; done

unit="$(find "$unpacked" -path '*/systemd/system/zelvan-server.service')"
[ -n "$unit" ] || { echo "package.sh: no zelvan-server.service in the packages" >&2; exit 1; }
security="$(cd "$(dirname "$unit")" && systemd-analyze security --offline=true zelvan-server.service 2>&1)" || true
exposure="$(sed -n 's/.*Overall exposure level for zelvan-server.service: \([0-9.]*\).*/\1/p' <<<"$security")"
[ -n "$exposure" ] || { echo "$security"; echo "package.sh: no exposure level" >&2; exit 1; }
echo "zelvan-server.service exposure: $exposure (at most $max_exposure)"
if awk -v e="$exposure" -v m="$max_exposure" 'BEGIN { exit !(e > m) }'; then
  grep '✗' <<<"$security" || true
  echo "package.sh: the unit's exposure $exposure is above $max_exposure" >&2
  exit 1
fi

desktop-file-validate "$unpacked/usr/share/applications/zelvan-updater.desktop"

# The updater reads its configuration through links in its own folder.
for name in Vezedovo.ini zelvan-server.ini; do
  target="$(readlink "$unpacked/usr/lib/zelvan/$name" || true)"
  if [ "$target" != "/etc/zelvan/$name" ] || [ ! -f "$unpacked$target" ]; then
    echo "package.sh: /usr/lib/zelvan/$name should link to /etc/zelvan/$name" >&2
    exit 1
  fi
done

# Each program from the unpacked packages; the updater without a display.
for program in zelvan-updater zelvan-server zelvan-db zelvan-fleet; do
  text="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$unpacked/usr/bin/$program" --version)"
  echo "$text"
  if [ "${text%%$'\n'*}" != "$program ${version%-*}" ]; then
    echo "package.sh: $program --version should begin \"$program ${version%-*}\"" >&2
    exit 1
  fi
done
# The packaged server has no fault injection (that is zelvan-server-testing's).
if "$unpacked/usr/bin/zelvan-server" --help | grep -q -- --allow-fault-injection ||
   grep -q FaultInjectingService "$unpacked/usr/bin/zelvan-server"; then
  echo "package.sh: the packaged zelvan-server has fault injection" >&2
  exit 1
fi
echo "package.sh: packages in $out"
