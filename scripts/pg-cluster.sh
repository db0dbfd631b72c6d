#!/usr/bin/env bash
# A private PostgreSQL cluster for tests and benchmarks.
#
#   pg-cluster.sh start DIR [--fast]   makes a cluster in DIR, starts it on a free
#                                      port of 127.0.0.1 and prints its URI as the
#                                      last line (also written to DIR/uri)
#   pg-cluster.sh stop DIR             stops it and removes DIR
#
# The cluster listens on 127.0.0.1 only, without a Unix socket; the role
# "zelvan" owns the database "zelvan" and logs in without a password (trust),
# as does the superuser, from 127.0.0.1 alone. --fast turns fsync off (a
# cluster whose data may be lost when the machine stops). PostgreSQL refuses
# to run as root: run by root, the server runs as the "postgres" user.
set -euo pipefail

usage() { echo "usage: $0 start DIR [--fast] | stop DIR" >&2; exit 2; }
[ $# -ge 2 ] || usage
command=$1 dir=$2 fast=0
[ "${3:-}" = "--fast" ] && fast=1

# The server's programs: PG_BINDIR, else the newest installed version.
bindir=${PG_BINDIR:-}
if [ -z "$bindir" ]; then
  for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V); do bindir=$candidate; done
fi
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "$0: PostgreSQL's initdb not found (install the postgresql package or set PG_BINDIR)" >&2
  exit 1
fi

owner=$(id -un)
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
[ "$(id -u)" -eq 0 ] && owner=postgres

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

case "$command" in
  start)
    [ -e "$dir" ] && { echo "$0: $dir exists" >&2; exit 1; }
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ "$(id -u)" -eq 0 ]; then
      chown postgres: "$dir"
      runuser -u postgres -- test -x "$dir" ||
        { echo "$0: the postgres user cannot reach $dir (a folder above it is closed)" >&2; exit 1; }
    fi
    as_owner "$bindir/initdb" -D "$dir/data" -U "$owner" -E UTF8 --locale=C.UTF-8 \
      --auth=reject >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    as_owner tee "$dir/data/pg_hba.conf" >/dev/null <<HBA
host all $owner 127.0.0.1/32 trust
host zelvan zelvan 127.0.0.1/32 trust
host postgres zelvan 127.0.0.1/32 trust
HBA
    settings="listen_addresses='127.0.0.1'
unix_socket_directories=''
max_connections=100
shared_buffers=256MB
max_wal_size=4GB
logging_collector=off"
    [ $fast -eq 1 ] && settings="$settings
fsync=off
synchronous_commit=off
full_page_writes=off"
    echo "$settings" | as_owner tee -a "$dir/data/postgresql.conf" >/dev/null
    started=0
    for attempt in 1 2 3 4 5 6 7 8; do
      port=$((20000 + RANDOM % 40000))
      port_in_use "$port" && continue
      if as_owner "$bindir/pg_ctl" -D "$dir/data" -o "-p $port" -l "$dir/server.log" -w -t 60 \
           start >/dev/null 2>&1; then
        started=1
        break
      fi
    done
    if [ $started -ne 1 ]; then
      echo "$0: the server did not start; its log:" >&2
      cat "$dir/server.log" >&2 || true
      exit 1
    fi
    as_owner "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$owner" \
      -d postgres -c "CREATE ROLE zelvan LOGIN CREATEDB" \
      -c "CREATE DATABASE zelvan OWNER zelvan" >/dev/null
    uri="postgresql://zelvan@127.0.0.1:$port/zelvan"
    echo "$uri" >"$dir/uri"
    echo "$uri"
    ;;
  stop)
    if [ -f "$dir/data/postmaster.pid" ]; then
      as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *) usage ;;
esac
