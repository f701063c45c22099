#!/usr/bin/env bash
# Starts a throwaway PostgreSQL server for the server tests and prints its libpq connection
# string on stdout. The cluster lives in a temporary folder, listens only on a unix socket in
# that folder (and loopback on a free port), and is stopped by:  pg-test-server.sh stop <dir>
# Usage:  conninfo=$(scripts/pg-test-server.sh start)      (the folder is in the string's host=)
set -euo pipefail

pg_bin() {
  local d
  for d in /usr/lib/postgresql/*/bin; do
    if [ -x "$d/initdb" ]; then echo "$d"; return 0; fi
  done
  command -v initdb >/dev/null 2>&1 && dirname "$(command -v initdb)" && return 0
  echo "pg-test-server: PostgreSQL server binaries not found (install the postgresql package)" >&2
  return 1
}

free_port() {
  local p i
  for i in $(seq 1 200); do
    p=$(( 20000 + RANDOM % 12000 ))
    # Nothing answers there: take it.
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return 0; fi
  done
  echo "pg-test-server: no free port found" >&2
  return 1
}

# Runs a command as the cluster owner: postgres refuses to run as root.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

cmd="${1:-start}"
bin="$(pg_bin)"

case "$cmd" in
  start)
    dir="$(mktemp -d /tmp/quorix-pg.XXXXXX)"
    chmod 755 "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir"; fi
    as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    # A port that looked free can be taken by the time the server binds it: try a few.
    started=""
    for attempt in 1 2 3 4 5; do
      port="$(free_port)"
      if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
          -o "-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=on -c max_connections=200" start >/dev/null; then
        started=1
        break
      fi
    done
    [ -n "$started" ] || { cat "$dir/server.log" >&2; exit 1; }
    as_owner "$bin/createdb" -h "$dir" -p "$port" -U postgres quorix_test
    echo "host=$dir port=$port dbname=quorix_test user=postgres"
    ;;
  stop)
    dir="${2:?usage: pg-test-server.sh stop <dir>}"
    case "$dir" in /tmp/quorix-pg.*) ;; *) echo "pg-test-server: refusing to stop $dir" >&2; exit 1 ;; esac
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
    rm -rf "$dir"
    ;;
  *)
    echo "usage: pg-test-server.sh start | stop <dir>" >&2
    exit 2
    ;;
esac
