#!/usr/bin/env bash
# A throwaway PostgreSQL server on 127.0.0.1 for tests and the demo.
#
#   pgserver.sh start DIR [options]   create DIR, start a server in it, print KEY=VALUE lines
#   pgserver.sh stop DIR              stop the server in DIR and remove DIR
#   pgserver.sh sweep RUNROOT         stop every server registered under RUNROOT
#
# start options:
#   --conf 'name = value'   an extra postgresql.conf line (repeatable)
#   --hba 'line'            an extra pg_hba.conf line, placed before the defaults (repeatable)
#   --sql FILE              statements run in single-user mode after the roles exist, one per line
# Every database gets the warehouse's system views of standin/warehouse_catalog.sql (installed
# into template1 first). Besides kadro_test, each test that locks a table of those views has a
# database of its own (kadro_lock_<name> for each name of LOCK_DATABASES): its lock must not hold
# up the catalog reads of the tests running beside it on the shared server.
#   --owner PID             stop the server when process PID ends (guards against crashed tests)
#   --owner-parent          the same for the calling process (for a ctest fixture step)
#   --runroot DIR           register the server there, for "sweep" (default $KADRO_PG_RUNROOT)
#   --envfile FILE          also write the KEY=VALUE lines to FILE
#   --standin BIN           also start the warehouse stand-in BIN in front of the server (TLS with
#                           the server's certificate); "stop" stops it first
#   --standin-arg ARG       an extra argument for the stand-in (repeatable)
#   --tls DIR               take the TLS files from DIR, made there first when it holds none or its
#                           server certificate expires within a day (so that they outlive the server)
# DIR "auto" makes a fresh directory under ${TMPDIR:-/tmp}.
#
# Roles (the passwords are test values for a throwaway server on loopback):
#   kadro_admin / admin-pass  superuser, scram-sha-256
#   scram_user  / scram-pass  scram-sha-256, with and without TLS
#   md5_user    / md5-pass    md5
#   clear_user  / clear-pass  password (cleartext)
#   tls_user    / tls-pass    scram-sha-256, TLS only
#   cert_user                 client certificate, TLS only
#   trust_user                trust, without TLS (plain-connection tests of the protocol client)
#   datestyle_user / datestyle-pass  scram-sha-256, with DateStyle 'SQL, DMY' (not the server's
#                             default), to show that a client sets the DateStyle it reads
#   escapes_user / escapes-pass  scram-sha-256, with standard_conforming_strings off from its
#                             start-up, to show that a client reads texts as its session started
#   standin_lookup            with --standin: the stand-in's catalog look-ups, trust over the
#                             server's private Unix socket directory only
#
# TLS: a certificate authority and an ECDSA P-384 server certificate signed with
# SHA-384 for DNS:localhost and IP:127.0.0.1, plus a client certificate for cert_user,
# all made here with the openssl tool. The printed KEY=VALUE lines (also written to
# DIR/env) name the port and the files.
set -euo pipefail

# The tests that lock a table of the warehouse's system views, each in a database of its own.
LOCK_DATABASES="catalogcancel catalogend catalogend_pyodbc closestimeout"

# A step an interrupt cut short fails as well: the start then says it was interrupted, not this.
die() { [ -n "${start_signal:-}" ] || echo "pgserver: $*" >&2; exit 1; }
fail_with_log() { [ -n "${start_signal:-}" ] || cat "$1" >&2; die "$2"; }

find_pg_bin() {
  local d
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && [ -x "$d/postgres" ] && { echo "$d"; return; }
  done
  if command -v initdb >/dev/null && command -v pg_ctl >/dev/null && command -v postgres >/dev/null; then
    dirname "$(readlink -f "$(command -v initdb)")"
    return
  fi
  die "initdb, pg_ctl and postgres not found (install postgresql-15)"
}

# PostgreSQL refuses to run as root: run its programs as the postgres account.
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

make_tls() {
  local t=$1 days=${2:-2}
  mkdir -p "$t"
  (
    cd "$t"
    openssl ecparam -name secp384r1 -genkey -noout -out ca.key 2>/dev/null
    openssl req -x509 -new -key ca.key -sha384 -days "$days" -subj "/CN=Kadro Test CA" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
      -out ca.crt 2>/dev/null
    openssl ecparam -name secp384r1 -genkey -noout -out server.key 2>/dev/null
    openssl req -new -key server.key -subj "/CN=localhost" -out server.csr 2>/dev/null
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -sha384 -days "$days" \
      -extfile server.ext -out server.crt 2>/dev/null
    openssl ecparam -name secp384r1 -genkey -noout -out client.key 2>/dev/null
    openssl req -new -key client.key -subj "/CN=cert_user" -out client.csr 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n' > client.ext
    openssl x509 -req -in client.csr -CA ca.crt -CAkey ca.key -CAcreateserial -sha384 -days "$days" \
      -extfile client.ext -out client.crt 2>/dev/null
    rm -f ./*.csr ./*.ext ./*.srl
    chmod 600 ./*.key
  )
}

# True while PID is a live process started for DIR (a stand-in names DIR in its arguments),
# so that a recycled process id is never signalled.
standin_alive() {
  local pid=$1 dir=$2 state
  [ -r "/proc/$pid/cmdline" ] || return 1
  state=$(sed -n 's/^[0-9]* ([^)]*) \([A-Z]\).*/\1/p' "/proc/$pid/stat" 2>/dev/null || true)
  [ "$state" != Z ] || return 1
  tr '\0' '\n' < "/proc/$pid/cmdline" 2>/dev/null | grep -qF "$dir/tls/"
}

stop_standin() {
  local dir=$1 pid i
  [ -f "$dir/standin.pid" ] || return 0
  pid=$(cat "$dir/standin.pid")
  if standin_alive "$pid" "$dir"; then
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 1 150); do
      standin_alive "$pid" "$dir" || break
      sleep 0.2
    done
    standin_alive "$pid" "$dir" && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/standin.pid"
}

start_standin() {
  local dir=$1 port=$2 bin=$3; shift 3
  [ -x "$bin" ] || die "stand-in $bin not found"
  # Its own session, so that signals to the caller's process group do not reach it.
  setsid "$bin" --server-host 127.0.0.1 --server-port "$port" \
    --tls-cert "$dir/tls/server.crt" --tls-key "$dir/tls/server.key" \
    --lookup-user standin_lookup --lookup-host "$dir/sock" --lookup-port "$port" "$@" \
    </dev/null >"$dir/standin.out" 2>"$dir/standin.log" &
  echo $! > "$dir/standin.pid"
  local i
  for i in $(seq 1 300); do
    grep -q '^KADRO_STANDIN_PORT=' "$dir/standin.out" 2>/dev/null && return 0
    kill -0 "$(cat "$dir/standin.pid")" 2>/dev/null || break
    sleep 0.1
  done
  cat "$dir/standin.log" >&2 || true
  stop_standin "$dir"
  return 1
}

watchdog() {
  local owner=$1 dir=$2 pgbin=$3
  # Detached from the caller's pipes so that ctest never waits on it.
  setsid bash -c '
    owner=$1; dir=$2; pgbin=$3; script=$4
    while kill -0 "$owner" 2>/dev/null && [ -d "$dir/data" ]; do sleep 1; done
    "$script" stop-standin "$dir"
    if [ -f "$dir/data/postmaster.pid" ]; then
      if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$pgbin/pg_ctl" -D "$dir/data" -m immediate -w stop
      else "$pgbin/pg_ctl" -D "$dir/data" -m immediate -w stop; fi
      rm -rf "$dir"
    fi
  ' watchdog "$owner" "$dir" "$pgbin" "$(readlink -f "$0")" </dev/null >/dev/null 2>&1 &
}

# What a start has made so far: an interrupted start (Ctrl-C, or a TERM or HUP) removes it and says
# so, rather than failing at the step the signal cut short ("initdb failed") and leaving a folder
# with a partial server and copies of the keys behind. The signal's trap only notes the signal; the
# step then fails, or the next check_start ends the start, and the exit trap has a fresh process
# remove what was made: this shell, its wait for a child cut short by the signal, ends at the next
# command it waits for.
started_dir=""
started_tls=""
started_record=""
start_signal=""
self=$(readlink -f "$0")

start_exit() {
  local status=$?
  [ -n "$start_signal" ] || return "$status"
  trap - EXIT
  bash "$self" undo-start "$start_signal" "$started_dir" "$started_tls" "$started_record"
  exit 130
}

# undo-start SIGNAL DIR TLS RECORD: what an interrupted start made, removed (an empty argument: none).
cmd_undo_start() {
  [ -z "$2" ] || cmd_stop "$2"
  # TLS files being made in the kept folder: the next start makes them whole.
  [ -z "$3" ] || rm -f "$3"/ca.* "$3"/server.* "$3"/client.*
  [ -z "$4" ] || rm -f "$4"
  echo "pgserver: the start was interrupted (SIG$1); what it had made${2:+ ($2)} is removed" >&2
}

# Ends an interrupted start between its steps.
check_start() {
  [ -z "$start_signal" ] || exit 130
}

cmd_start() {
  trap start_exit EXIT
  local signal
  for signal in INT TERM HUP; do
    # shellcheck disable=SC2064
    trap "start_signal=$signal" "$signal"
  done
  local dir=$1; shift
  local confs=() hbas=() sql="" owner="" envfile="" runroot="${KADRO_PG_RUNROOT:-}"
  local standin="" standin_args=() kept_tls=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --conf) confs+=("$2"); shift 2 ;;
      --hba) hbas+=("$2"); shift 2 ;;
      --sql) sql=$2; shift 2 ;;
      --owner) owner=$2; shift 2 ;;
      --owner-parent) owner=$PPID; shift ;;
      --envfile) envfile=$2; shift 2 ;;
      --runroot) runroot=$2; shift 2 ;;
      --standin) standin=$(readlink -f "$2"); shift 2 ;;
      --standin-arg) standin_args+=("$2"); shift 2 ;;
      --tls) kept_tls=$2; shift 2 ;;
      *) die "unknown option $1" ;;
    esac
  done
  local pgbin; pgbin=$(find_pg_bin)
  [ "$dir" = auto ] && dir=$(mktemp -d "${TMPDIR:-/tmp}/kadro-pg.XXXXXX")
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ -e "$dir/data" ] && die "$dir already holds a server"
  started_dir=$dir
  [ -n "$sql" ] && sql=$(readlink -f "$sql")

  if [ -n "$kept_tls" ]; then
    if [ ! -f "$kept_tls/server.crt" ] || ! openssl x509 -checkend 86400 -noout -in "$kept_tls/server.crt" >/dev/null 2>&1; then
      rm -f "$kept_tls"/ca.* "$kept_tls"/server.* "$kept_tls"/client.*
      started_tls=$kept_tls
      make_tls "$kept_tls" 90
      started_tls=""
    fi
    mkdir -p "$dir/tls"
    cp -p "$kept_tls"/* "$dir/tls/"
  else
    make_tls "$dir/tls"
  fi
  check_start
  mkdir -p "$dir/data" "$dir/sock"
  chmod 700 "$dir/data"
  if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$dir"
    chown postgres: "$dir/data" "$dir/sock"
    chmod 700 "$dir/sock"
  fi

  local pwfile="$dir/sock/pw"
  echo "admin-pass" > "$pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$pwfile"
  as_pg "$pgbin/initdb" -D "$dir/data" -U kadro_admin --pwfile="$pwfile" -A scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || fail_with_log "$dir/initdb.log" "initdb failed"
  rm -f "$pwfile"
  check_start

  # Server files readable by the server only.
  local f
  for f in server.crt server.key ca.crt; do
    cp "$dir/tls/$f" "$dir/data/$f"
  done
  chmod 600 "$dir/data/server.key"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/data/server.crt" "$dir/data/server.key" "$dir/data/ca.crt"

  {
    echo "listen_addresses = '127.0.0.1'"
    echo "unix_socket_directories = '$dir/sock'"
    echo "ssl = on"
    echo "ssl_cert_file = 'server.crt'"
    echo "ssl_key_file = 'server.key'"
    echo "ssl_ca_file = 'ca.crt'"
    echo "password_encryption = 'scram-sha-256'"
    echo "max_connections = 200"
    echo "fsync = off"
    echo "synchronous_commit = off"
    echo "full_page_writes = off"
    echo "shared_buffers = 32MB"
    # The warehouse's catalog texts plan at costs that would have each call compiled for seconds.
    echo "jit = off"
    echo "logging_collector = off"
    for f in "${confs[@]}"; do echo "$f"; done
  } >> "$dir/data/postgresql.conf"

  {
    for f in "${hbas[@]}"; do echo "$f"; done
    [ -n "$standin" ] && echo "local     all standin_lookup trust"
    echo "hostssl   all cert_user 127.0.0.1/32 cert"
    echo "hostnossl all cert_user 127.0.0.1/32 reject"
    echo "hostssl   all tls_user  127.0.0.1/32 scram-sha-256"
    echo "hostnossl all tls_user  127.0.0.1/32 reject"
    echo "host      all md5_user  127.0.0.1/32 md5"
    echo "host      all clear_user 127.0.0.1/32 password"
    echo "hostnossl all trust_user 127.0.0.1/32 trust"
    echo "host      all all       127.0.0.1/32 scram-sha-256"
  } > "$dir/data/pg_hba.conf"

  # The warehouse's system views, into template1 before any database is made from it (single-user
  # mode: a statement ends with a semicolon and a blank line).
  local catalog
  catalog="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../standin" && pwd)/warehouse_catalog.sql"
  [ -f "$catalog" ] || die "missing $catalog"
  as_pg "$pgbin/postgres" --single -j -c allow_system_table_mods=on -D "$dir/data" template1 \
    < "$catalog" >"$dir/catalog.log" 2>&1 || fail_with_log "$dir/catalog.log" "installing the warehouse catalog failed"
  if grep -q "ERROR:" "$dir/catalog.log"; then cat "$dir/catalog.log" >&2; die "installing the warehouse catalog failed"; fi
  check_start

  # Roles, created in single-user mode (no client program is involved).
  {
    echo "CREATE ROLE scram_user LOGIN PASSWORD 'scram-pass';"
    echo "CREATE ROLE tls_user LOGIN PASSWORD 'tls-pass';"
    echo "CREATE ROLE clear_user LOGIN PASSWORD 'clear-pass';"
    echo "CREATE ROLE cert_user LOGIN;"
    echo "CREATE ROLE trust_user LOGIN;"
    echo "CREATE ROLE datestyle_user LOGIN PASSWORD 'datestyle-pass';"
    echo "ALTER ROLE datestyle_user SET DateStyle = 'SQL, DMY';"
    echo "CREATE ROLE escapes_user LOGIN PASSWORD 'escapes-pass';"
    echo "ALTER ROLE escapes_user SET standard_conforming_strings = off;"
    echo "SET password_encryption = 'md5';"
    echo "CREATE ROLE md5_user LOGIN PASSWORD 'md5-pass';"
    echo "SET password_encryption = 'scram-sha-256';"
    [ -n "$standin" ] && echo "CREATE ROLE standin_lookup LOGIN;"
    echo "CREATE DATABASE kadro_test;"
    for name in $LOCK_DATABASES; do echo "CREATE DATABASE kadro_lock_$name;"; done
    [ -n "$sql" ] && cat "$sql"
  } > "$dir/roles.sql"
  # Without -j every line is one statement.
  as_pg "$pgbin/postgres" --single -D "$dir/data" postgres < "$dir/roles.sql" >"$dir/single.log" 2>&1 \
    || fail_with_log "$dir/single.log" "creating roles failed"
  if grep -q "ERROR:" "$dir/single.log"; then cat "$dir/single.log" >&2; die "creating roles failed"; fi
  check_start

  local port tries=0
  while :; do
    port=$(free_port)
    if as_pg "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 \
         -o "-p $port" start >/dev/null 2>&1; then
      break
    fi
    check_start
    tries=$((tries + 1))
    [ $tries -ge 5 ] && { cat "$dir/data/server.log" >&2 || true; die "server did not start"; }
  done

  if [ -n "$runroot" ]; then
    mkdir -p "$runroot"
    started_record="$runroot/$(basename "$dir").$$"
    echo "$dir" > "$started_record"
  fi
  [ -n "$owner" ] && watchdog "$owner" "$dir" "$pgbin"
  if [ -n "$standin" ]; then
    start_standin "$dir" "$port" "$standin" ${standin_args[@]+"${standin_args[@]}"} \
      || { cmd_stop "$dir"; die "the stand-in did not start"; }
  fi

  {
    echo "KADRO_PG_HOST=127.0.0.1"
    echo "KADRO_PG_PORT=$port"
    echo "KADRO_PG_DIR=$dir"
    echo "KADRO_PG_DATABASE=kadro_test"
    echo "KADRO_PG_LOCK_DATABASES=$LOCK_DATABASES"
    echo "KADRO_PG_SOCKET_DIR=$dir/sock"
    echo "KADRO_PG_CA=$dir/tls/ca.crt"
    echo "KADRO_PG_SERVER_CERT=$dir/tls/server.crt"
    echo "KADRO_PG_CLIENT_CERT=$dir/tls/client.crt"
    echo "KADRO_PG_CLIENT_KEY=$dir/tls/client.key"
    echo "KADRO_PG_LOG=$dir/data/server.log"
    echo "KADRO_PG_PID=$(head -1 "$dir/data/postmaster.pid")"
    if [ -n "$standin" ]; then
      sed -n 's/^KADRO_STANDIN_PORT=/KADRO_STANDIN_PORT=/p' "$dir/standin.out"
      echo "KADRO_STANDIN_PID=$(cat "$dir/standin.pid")"
      echo "KADRO_STANDIN_LOG=$dir/standin.log"
    fi
  } > "$dir/env"
  check_start
  [ -n "$envfile" ] && cp "$dir/env" "$envfile"
  trap - INT TERM HUP EXIT
  cat "$dir/env"
}

cmd_stop() {
  local dir=$1
  [ -d "$dir" ] || return 0
  local pgbin; pgbin=$(find_pg_bin)
  stop_standin "$dir"
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_pg "$pgbin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null 2>&1 \
      || as_pg "$pgbin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

# The server ends at once, as after a crash; the stand-in and the directory stay for stop.
cmd_crash() {
  local dir=$1
  local pgbin; pgbin=$(find_pg_bin)
  as_pg "$pgbin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
}

cmd_sweep() {
  local root=$1 f
  [ -d "$root" ] || return 0
  for f in "$root"/*; do
    [ -f "$f" ] || continue
    cmd_stop "$(cat "$f")"
    rm -f "$f"
  done
}

case "${1:-}" in
  start) [ $# -ge 2 ] || die "usage: start DIR [options]"; shift; cmd_start "$@" ;;
  stop)  [ $# -eq 2 ] || die "usage: stop DIR"; cmd_stop "$2" ;;
  crash) [ $# -eq 2 ] || die "usage: crash DIR"; cmd_crash "$2" ;;
  sweep) [ $# -eq 2 ] || die "usage: sweep RUNROOT"; cmd_sweep "$2" ;;
  stop-standin) [ $# -eq 2 ] || die "usage: stop-standin DIR"; stop_standin "$2" ;;
  undo-start) [ $# -eq 5 ] || die "usage: undo-start SIGNAL DIR TLS RECORD"; shift; cmd_undo_start "$@" ;;
  *) die "usage: pgserver.sh start|stop|crash|sweep ..." ;;
esac
