#!/usr/bin/env bash
# The local warehouse of the demo, kept running until it is stopped: PostgreSQL 15 on 127.0.0.1
# with the warehouse stand-in in front of it (TLS), and the driver registered with unixODBC in
# private ini files with a DSN for it, all under build/release/demo.
#
#   warehouse.sh start    start it (if it is not running) and print how to use it
#   warehouse.sh stop     stop it and remove its data; its port, certificates and DSN stay, so a
#                         connect then finds no server there (08001) and the next start serves
#                         the same DSN again
#   warehouse.sh status   say whether it runs, and how to use it
#
# It needs the release build of the driver and the stand-in (bash scripts/run.sh makes it).
# Users: scram_user / scram-pass owns the database kadro_demo, so it can create tables there;
# kadro_admin / admin-pass is the server's superuser (tests/support/pgserver.sh has the others).
#
# Starts and stops take a lock (build/release/demo/warehouse.lock): a second start waits for the
# first and then finds the warehouse running. Another user may ask for its status, and start finds
# it for them when they can read its DSN, certificate authority and driver (else it says whose it
# is and exits 1); only the user who started it (or root) can stop it.
. "$(dirname "$0")/options.sh"
set -euo pipefail

usage() {
  sed -n '2,/options\.sh"$/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
}

case "${1:-}" in
  -h | --help | help)
    echo "usage: bash scripts/warehouse.sh start|stop|status"
    usage
    exit 0
    ;;
esac
cd "$(dirname "$0")/.."
root=$(pwd)
work="$root/build/release/demo"
env_file="$work/warehouse.env"
tls="$work/tls"             # the certificate authority of the DSN, kept across stop and start
port_file="$work/standin.port" # the clients' port, kept too
driver="$root/build/release/lib/libvelmartalvenorodbc.so"
standin="$root/build/release/standin/kadro-standin"

port_free() {
  # Its only answer is its status: Ctrl-C ends it without a traceback, and the start then stops
  # before it reads the answer.
  python3 -c 'import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # as the stand-in listens
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)' "$1" 2>/dev/null
}

# Whether a process lives: kill -0 fails for another user's process, /proc still shows it.
alive() {
  [ -n "${1:-}" ] && { kill -0 "$1" 2>/dev/null || [ -d "/proc/$1" ]; }
}

running() {
  [ -r "$env_file" ] || return 1
  # shellcheck disable=SC1090
  . "$env_file"
  alive "${KADRO_PG_PID:-}" && alive "${KADRO_STANDIN_PID:-}" || return 1
  # The server's pid file, where this user may look: another user's data folder is closed to it.
  [ ! -x "$KADRO_PG_DIR/data" ] || [ -f "$KADRO_PG_DIR/data/postmaster.pid" ]
}

# The user who started the warehouse, when it is not this one.
other_owner() {
  local owner
  owner=$(stat -c %U "$env_file" 2>/dev/null) || return 0
  [ "$owner" = "$(id -un)" ] || echo "$owner"
}

# Runs a command holding the lock of starts and stops, so that two starts never race.
locked() {
  mkdir -p "$work"
  local lock="$work/warehouse.lock"
  [ -e "$lock" ] || : >"$lock" 2>/dev/null || true
  # The braces keep 2>/dev/null to the open: on exec itself it would hold for the rest of the
  # script, and every message after it would be lost.
  if { exec 9<"$lock"; } 2>/dev/null; then
    flock 9
  fi
  "$@"
}

usage_lines() {
  # shellcheck disable=SC1090
  . "$env_file"
  cat <<TXT
The local warehouse runs.
  For clients: the stand-in on localhost:$KADRO_STANDIN_PORT (TLS verify-full), database kadro_demo,
  owned by scram_user; the DSN "Talvenor" names it, with the certificate authority
  $tls/ca.crt, in
  $work/odbc.ini.
  Not for clients: PostgreSQL behind it, on 127.0.0.1:$KADRO_PG_PORT, which does not speak the
  warehouse's protocol (the driver refuses it).

  isql:    ODBCSYSINI=$work ODBCINI=$work/odbc.ini isql -v Talvenor scram_user scram-pass
  pyodbc:  ODBCSYSINI=$work ODBCINI=$work/odbc.ini /usr/bin/python3 -c 'import pyodbc; c = pyodbc.connect("DSN=Talvenor;UID=scram_user;PWD=scram-pass"); print(c.execute("SELECT version()").fetchone()[0])'

It stays up until: bash scripts/warehouse.sh stop
TXT
  local owner
  owner=$(other_owner)
  if [ -n "$owner" ]; then
    echo "The user $owner started it: only $owner$([ "$owner" = root ] || echo " (or root)") can stop it."
  fi
}

# The files a client of the warehouse reads that this user cannot read.
unreadable_files() {
  local f
  for f in "$work/odbcinst.ini" "$work/odbc.ini" "$tls/ca.crt" "$driver"; do
    [ -r "$f" ] || echo "$f"
  done
}

# A warehouse found running: how to use it, or, when this user cannot, whose it is and what to do.
found_running() {
  local owner unreadable
  owner=$(other_owner)
  unreadable=$(unreadable_files)
  if [ -z "$unreadable" ]; then
    usage_lines
    return
  fi
  if [ -n "$owner" ]; then
    echo "warehouse: the local warehouse runs, started by the user $owner, and $(id -un) cannot read its files:" >&2
    printf '  %s\n' $unreadable >&2
    echo "Ask $owner to make them readable, or to stop it (bash scripts/warehouse.sh stop) so that you can start" >&2
    echo "one of your own; or start one from a clone of your own." >&2
  else
    echo "warehouse: the local warehouse runs, but these files of it cannot be read:" >&2
    printf '  %s\n' $unreadable >&2
    echo "Stop it and start it again: bash scripts/warehouse.sh stop && bash scripts/warehouse.sh start" >&2
  fi
  exit 1
}

# A start cut short (Ctrl-C): pgserver.sh removes the server it was making, and a server that was
# up already is stopped, so no half-made warehouse is left to be found running. The signal's trap
# only notes it; the exit trap has a fresh process undo the start (see tests/support/pgserver.sh).
start_signal=""

start_exit() {
  local status=$?
  [ -n "$start_signal" ] || return "$status"
  trap - EXIT
  KADRO_UNDO_START=$$ bash "$root/scripts/warehouse.sh" undo-start
  exit 130
}

cmd_undo_start() {
  if [ -f "$env_file" ]; then cmd_stop >/dev/null; fi
  rm -f "$work/warehouse.sql"
  echo "warehouse: the start was interrupted, and what it had made is removed: no local warehouse runs." >&2
  echo "Start it again with: bash scripts/warehouse.sh start" >&2
}

cmd_start() {
  if running; then
    found_running
    return
  fi
  if [ ! -x "$driver" ] || [ ! -x "$standin" ]; then
    echo "warehouse: build the driver and the stand-in first: bash scripts/run.sh" >&2
    exit 1
  fi
  cmd_stop >/dev/null
  trap start_exit EXIT
  trap 'start_signal=INT' INT
  trap 'start_signal=TERM' TERM
  trap 'start_signal=HUP' HUP
  mkdir -p "$work"
  echo "CREATE DATABASE kadro_demo OWNER scram_user;" >"$work/warehouse.sql"
  # The port of the last start, while it is free: a DSN written by hand stays valid.
  local kept="" port_args=()
  [ -f "$port_file" ] && kept=$(cat "$port_file")
  if [ -n "$kept" ] && port_free "$kept"; then
    port_args=(--standin-arg --port --standin-arg "$kept")
  fi
  # A check cut short says nothing of the port: no warehouse is made on another one.
  [ -z "$start_signal" ] || exit 130
  # No owner process: the server outlives this script. It must not inherit the lock (9<&-), which
  # would then be held for as long as the server runs.
  tests/support/pgserver.sh start auto --envfile "$env_file" --standin "$standin" --sql "$work/warehouse.sql" \
    --tls "$tls" ${port_args[@]+"${port_args[@]}"} >/dev/null 9<&-
  rm -f "$work/odbcinst.ini" "$work/odbc.ini"
  # shellcheck disable=SC1090
  . "$env_file"
  tests/support/odbc-register.sh driver "$work" "Velmar Talvenor" "$driver" >/dev/null
  tests/support/odbc-register.sh dsn "$work" Talvenor "Velmar Talvenor" \
    "Server=localhost" "Port=$KADRO_STANDIN_PORT" "Database=kadro_demo" \
    "SSLmode=verify-full" "SSLCertPath=$tls/ca.crt" >/dev/null
  [ -z "$start_signal" ] || exit 130
  trap - INT TERM HUP EXIT
  # The port is kept once the start is whole: an interrupted one leaves the last start's port.
  echo "$KADRO_STANDIN_PORT" >"$port_file"
  if [ -n "$kept" ] && [ "$kept" != "$KADRO_STANDIN_PORT" ]; then
    echo "The port $kept of the last start is taken: clients connect to $KADRO_STANDIN_PORT now (the DSN says so)."
  fi
  usage_lines
}

# Another user's warehouse is theirs to stop (and its files theirs to remove).
refuse_other_owner() {
  local owner
  owner=$(other_owner)
  if [ -f "$env_file" ] && [ -n "$owner" ] && [ "$(id -u)" -ne 0 ]; then
    echo "warehouse: the user $owner started the local warehouse; only $owner$([ "$owner" = root ] || echo " (or root)") can $1 it." >&2
    echo "Ask $owner to run: bash scripts/warehouse.sh stop; or start one from a clone of your own." >&2
    exit 1
  fi
}

cmd_stop() {
  if [ -f "$env_file" ]; then
    # shellcheck disable=SC1090
    . "$env_file"
    tests/support/pgserver.sh stop "$KADRO_PG_DIR"
    rm -f "$env_file"
    echo "The local warehouse is stopped. Its port ($KADRO_STANDIN_PORT), certificate authority and DSN"
    echo "stay for the next start: until then a connect finds no server there (08001)."
  else
    echo "No local warehouse runs."
  fi
}

case "${1:-}" in
  start) if running; then found_running; else refuse_other_owner restart; locked cmd_start; fi ;;
  stop) refuse_other_owner stop; locked cmd_stop ;;
  status) if running; then usage_lines; else echo "No local warehouse runs."; fi ;;
  # What an interrupted start made, removed: only for that start's exit trap, which holds the lock
  # (its parent's id in KADRO_UNDO_START).
  undo-start) if [ "${KADRO_UNDO_START:-}" = "$PPID" ]; then cmd_undo_start; else
      echo "warehouse.sh: unknown command \"undo-start\"; usage: bash scripts/warehouse.sh start|stop|status (--help says more)" >&2
      exit 2
    fi ;;
  *)
    echo "warehouse.sh: unknown command \"${1:-}\"; usage: bash scripts/warehouse.sh start|stop|status (--help says more)" >&2
    exit 2
    ;;
esac
