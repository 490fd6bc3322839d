#!/usr/bin/env bash
# The main job: installs what is missing, builds the driver and the warehouse
# stand-in (release), starts a local PostgreSQL server with the stand-in in front
# of it as the local warehouse, registers the driver with unixODBC in private ini
# files and runs a query through it with isql.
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

echo "== Running a query with isql"
set +e
# shellcheck disable=SC2086
echo "SELECT version();" | env $unixodbc_env isql -v -b Talvenor scram_user scram-pass
status=$?
set -e
echo
if [ $status -ne 0 ]; then
  cat <<'TXT'
== What this shows
unixODBC found the driver through the private odbcinst.ini and loaded the
library; the driver does not allocate ODBC handles yet, so the driver manager
reports that the driver's SQLAllocHandle failed, and no connection to the local
warehouse is attempted. The DSN already points at the warehouse stand-in
(TLS verify-full on localhost), which speaks the warehouse's form of the
protocol in front of PostgreSQL. See README.md for what the driver does and
does not do so far.
TXT
fi
