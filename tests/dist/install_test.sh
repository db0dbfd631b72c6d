#!/usr/bin/env bash
# Installs the build into a scratch folder (DESTDIR) and checks what an
# installation relies on: the updater in its own folder with links to its
# configuration, --version of each program from the installed tree (the
# updater without a display), the unit's command, and bash completion.
#   install_test.sh BUILD PREFIX BINDIR SYSCONFDIR PROGRAMDIR VERSION
set -euo pipefail
build=$1 prefix=$2 bindir=$3 sysconfdir=$4 programdir=$5 version=$6
dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" >/dev/null
updater_dir="$prefix/$programdir"

[ -x "$dest$updater_dir/zelvan-updater" ] || fail "no $updater_dir/zelvan-updater"
[ -x "$dest$updater_dir/zelvan-updater-window" ] || fail "no $updater_dir/zelvan-updater-window"
link="$(readlink "$dest$bindir/zelvan-updater")"
[[ $link != /* ]] || fail "$bindir/zelvan-updater is an absolute link: $link"
[ "$(realpath "$dest$bindir/zelvan-updater")" = "$(realpath "$dest$updater_dir/zelvan-updater")" ] ||
  fail "$bindir/zelvan-updater -> $link does not reach $updater_dir/zelvan-updater"
for name in Vezedovo.ini zelvan-server.ini; do
  [ "$(readlink "$dest$updater_dir/$name")" = "$sysconfdir/zelvan/$name" ] ||
    fail "$updater_dir/$name does not link to $sysconfdir/zelvan/$name"
  [ -f "$dest$sysconfdir/zelvan/$name" ] || fail "no $sysconfdir/zelvan/$name"
done

for program in zelvan-updater zelvan-server zelvan-db zelvan-fleet; do
  text="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$dest$bindir/$program" --version)" ||
    fail "$program --version failed"
  [[ $text =~ ^"$program $version"$'\n'"database file format "[0-9]+$'\n'"network protocol "[0-9]+$ ]] ||
    fail "$program --version said: $text"
done

unit="$(find "$dest" -name zelvan-server.service)"
grep -q "^ExecStart=$bindir/zelvan-server --config $sysconfdir/zelvan/zelvan-server.ini$" "$unit" ||
  fail "the unit does not start the installed server: $(grep ExecStart "$unit")"

# Completion, against the installed programs.
export PATH="$dest$bindir:$PATH"
# shellcheck source=/dev/null
source "$dest$prefix/share/bash-completion/completions/zelvan-db"
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _zelvan_complete "$1"
  echo "${COMPREPLY[*]}"
}
cd "$dest$sysconfdir/zelvan"
while IFS='|' read -r words expected; do
  read -ra argv <<<"$words"
  [[ $words == *' ' ]] && argv+=("")
  got="$(complete_words "${argv[@]}")"
  [ "$got" = "$expected" ] || fail "completing '$words': got '$got', expected '$expected'"
done <<'CASES'
zelvan-db |create info schema rows verify add-field history status restore
zelvan-db ver|verify
zelvan-db create --r|--release --rows
zelvan-db create --release 4.0|4.00 4.01 4.02 4.03 4.04 4.05 4.06 4.07 4.08 4.09
zelvan-db create --rows 5 Vez|Vezedovo.ini
zelvan-db create x.zdb |
zelvan-db verify --json zel|zelvan-server.ini
zelvan-server --config Vez|Vezedovo.ini
zelvan-server --ver|--version
zelvan-updater --c|--cli
zelvan-fleet |plan press status discover
zelvan-fleet press --|--help --json --no-backup --fresh --client-press
zelvan-fleet plan Vez|Vezedovo.ini
CASES
echo "install tree ok"
