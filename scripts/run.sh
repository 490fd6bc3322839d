#!/usr/bin/env bash
# The main job: installs what is missing, builds the driver and the warehouse
# stand-in (release), starts a local PostgreSQL server with the stand-in in front
# of it as the local warehouse, registers the driver with unixODBC in private ini
# files and runs a query through it with isql, printing the row.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target velmartalvenorodbc kadro_standin

driver="$root/build/release/lib/libvelmartalvenorodbc.so"
standin="$root/build/release/standin/kadro-standin"
work="$root/build/release/demo"
rm -rf "$work"
mkdir -p "$work"

echo
echo "== Starting the local warehouse (PostgreSQL on 127.0.0.1, the warehouse stand-in in front of it)"
env_file="$work/warehouse.env"
tests/support/pgserver.sh start auto --owner $$ --envfile "$env_file" --standin "$standin" >/dev/null
# shellcheck disable=SC1090
. "$env_file"
trap 'tests/support/pgserver.sh stop "$KADRO_PG_DIR"' EXIT
echo "   stand-in on localhost:$KADRO_STANDIN_PORT (TLS), PostgreSQL on port $KADRO_PG_PORT,"
echo "   database $KADRO_PG_DATABASE, TLS authority $KADRO_PG_CA"

echo
echo "== Registering the driver with unixODBC (private odbcinst.ini and odbc.ini in $work)"
tests/support/odbc-register.sh driver "$work" "Velmar Talvenor" "$driver" >/dev/null
out=$(tests/support/odbc-register.sh dsn "$work" Talvenor "Velmar Talvenor" \
  "Server=localhost" "Port=$KADRO_STANDIN_PORT" "Database=$KADRO_PG_DATABASE" \
  "SSLmode=verify-full" "SSLCertPath=$KADRO_PG_CA")
unixodbc_env=$(echo "$out" | sed -n 's/^UNIXODBC_ENV=//p')
sed 's/^/   /' "$work/odbcinst.ini" "$work/odbc.ini"

echo "== Connecting with isql (SCRAM over TLS verify-full through the stand-in)"
# shellcheck disable=SC2086
env $unixodbc_env isql -v Talvenor scram_user scram-pass </dev/null | grep -o 'Connected!\|^\[.*' || true

echo
echo "== A wrong password"
# shellcheck disable=SC2086
env $unixodbc_env isql -v Talvenor scram_user wrong-password </dev/null | sed -n '/\[/p' || true

echo
echo "== Running a query with isql"
# shellcheck disable=SC2086
echo "SELECT version();" | env $unixodbc_env isql -v -b -c -d'|' Talvenor scram_user scram-pass
echo
cat <<'TXT'
== What this shows
unixODBC loads the driver through the private odbcinst.ini; the driver connects to
the local warehouse (the stand-in in front of PostgreSQL) with the DSN's settings,
SCRAM-SHA-256 over TLS verify-full, reports a refused login as 28000, and runs the
query: isql prepares and executes it through the driver, reads the column's name
and fetches the row (the server's version) through the driver's cursor.
See README.md for what the driver does and does not do so far.
TXT
