#!/usr/bin/env bash
# Builds the updater, lays out its program folder with a sample database at
# release 4.00 (when none is there) and runs the upgrade: in the window when
# a display is available, otherwise headless (--cli). Extra arguments go to
# zelvan-updater.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target zelvan-updater zelvan-db
build="${BUILD_DIR:-$root/build}"
program_dir="$build/app"

[ -f "$program_dir/Vezedovo.ini" ] || cat > "$program_dir/Vezedovo.ini" <<'INI'
[Vezedovo]
ServerName=ACC
Vezedovo=0001
Host=127.0.0.1
AliasName=0001
Protocol=LOCAL
INI
[ -f "$program_dir/zelvan-server.ini" ] || cat > "$program_dir/zelvan-server.ini" <<'INI'
[Server]
Name=ACC
[Aliases]
0001=data/0001
INI
mkdir -p "$program_dir/data"
if [ ! -f "$program_dir/data/0001" ]; then
  echo "Creating a sample database at release 4.00 in $program_dir/data/0001"
  "$build/tools/zelvan-db" create "$program_dir/data/0001" --release 4.00 --rows "${ZELVAN_ROWS:-1000}"
elif [ -n "${ZELVAN_ROWS:-}" ]; then
  echo "ZELVAN_ROWS=$ZELVAN_ROWS not used: $program_dir/data/0001 exists (delete it to start again from release 4.00 with that size)" >&2
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${1:-}" != "--cli" ]; then
  exec "$program_dir/zelvan-updater" "$@"
else
  [ "${1:-}" = "--cli" ] && shift
  exec "$program_dir/zelvan-updater" --cli "$@"
fi
