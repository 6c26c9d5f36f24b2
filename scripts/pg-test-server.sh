#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests and benchmarks.
#
#   pg-test-server.sh start DIR   a new cluster in DIR, running, reachable only on a Unix socket in DIR
#   pg-test-server.sh stop DIR    stops it and removes DIR
#   pg-test-server.sh halt DIR    stops it and keeps DIR (a test that takes the server away)
#   pg-test-server.sh resume DIR  starts a halted one again
#
# No TCP port is opened (listen_addresses is empty), so servers in different folders never meet.
# The superuser role is "orvi" and logs in without a password; every other role must give its
# password (scram-sha-256), which lets a test try a wrong one. The server cannot run as root:
# as root the cluster belongs to the unprivileged user "postgres" (Debian's package makes it) or,
# failing that, "nobody".
set -euo pipefail

usage() {
  echo "usage: $0 start|stop|halt|resume DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
cmd="$1"
dir="$2"
case "$dir" in /*) ;; *) dir="$PWD/$dir" ;; esac

# Debian keeps the server's programs out of PATH, under the version's own folder.
pg_bin() {
  local d
  if [ -n "${PG_BINDIR:-}" ]; then
    echo "$PG_BINDIR"
    return
  fi
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$d/initdb" ]; then
      echo "$d"
      return
    fi
  done
  d="$(dirname "$(command -v initdb 2>/dev/null || echo /nonexistent/initdb)")"
  [ -x "$d/initdb" ] || {
    echo "pg-test-server: no PostgreSQL server programs found (install Debian's postgresql)" >&2
    exit 1
  }
  echo "$d"
}
BIN="$(pg_bin)"

if [ "$(id -u)" -eq 0 ]; then
  if id postgres >/dev/null 2>&1; then RUNAS=postgres; else RUNAS=nobody; fi
  as_user() { runuser -u "$RUNAS" -- "$@"; }
else
  RUNAS=
  as_user() { "$@"; }
fi

data="$dir/data"
log="$dir/server.log"

run_server() {
  # Port 5432 only names the socket file (DIR/.s.PGSQL.5432); nothing listens on TCP.
  as_user "$BIN/pg_ctl" -D "$data" -l "$log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -p 5432" start >/dev/null || {
    echo "pg-test-server: the server in $dir did not start; its log:" >&2
    cat "$log" >&2 || true
    exit 1
  }
}

halt_server() {
  [ -f "$data/postmaster.pid" ] || return 0
  if ! as_user "$BIN/pg_ctl" -D "$data" -m fast -w -t 30 stop >/dev/null 2>&1; then
    # A server that will not stop in time is ended; it holds nothing the tests need.
    local pid
    pid="$(head -1 "$data/postmaster.pid" 2>/dev/null || true)"
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    rm -f "$data/postmaster.pid"
  fi
}

case "$cmd" in
  start)
    # A run that was killed before its clean-up left its server behind: end it first.
    halt_server
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 700 "$dir"
    [ -z "$RUNAS" ] || chown "$RUNAS" "$dir"
    as_user "$BIN/initdb" -D "$data" -U orvi --auth-local=trust --encoding=UTF8 \
      --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    cat >"$data/pg_hba.conf" <<'EOF'
# TYPE  DATABASE  USER  METHOD
local   all       orvi  trust
local   all       all   scram-sha-256
EOF
    [ -z "$RUNAS" ] || chown "$RUNAS" "$data/pg_hba.conf"
    run_server
    echo "PostgreSQL test server running, socket folder $dir"
    ;;
  stop)
    halt_server
    rm -rf "$dir"
    ;;
  halt) halt_server ;;
  resume) run_server ;;
  *) usage ;;
esac
