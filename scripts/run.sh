#!/usr/bin/env bash
# The main job: installs what is missing, builds the driver and the warehouse stand-in (release),
# starts the local warehouse (PostgreSQL on 127.0.0.1 with the stand-in in front of it) and
# leaves it running, registers the driver with unixODBC in private ini files with a DSN for it,
# and runs queries through it with isql. scripts/warehouse.sh starts and stops the warehouse.
. "$(dirname "$0")/options.sh"
set -euo pipefail

usage() {
  cat <<'TXT'
usage: bash scripts/run.sh [--jobs N]

Installs the packages that are missing (scripts/install-deps.sh, with apt-get: root or sudo),
builds the driver and the warehouse stand-in (release preset, under build/release), starts a
local warehouse on 127.0.0.1 that stays up (scripts/warehouse.sh stop stops it), registers the
driver with unixODBC in private ini files under build/release/demo, and queries it with isql.
The first build takes about 20 minutes on 8 cores; later runs reuse it.

  -jN, --jobs N  build with at most N jobs (default: KADRO_JOBS, else one per core);
                 on a shared or small machine, fewer jobs use less memory and leave cores free
  -h, --help     print this and start nothing
TXT
}

jobs=${KADRO_JOBS:-}
while [ $# -gt 0 ]; do
  take_common_option run.sh "$@"
  [ "$taken" -eq 0 ] || { shift "$taken"; continue; }
  case $1 in
    *) echo "run.sh: unknown option \"$1\"" >&2; usage >&2; exit 2 ;;
  esac
done
jobs=${jobs:-$(nproc)}
check_jobs run.sh

cd "$(dirname "$0")/.."
root=$(pwd)
work="$root/build/release/demo"

cat <<TXT
Plan: install the packages that are missing, build the driver and the warehouse stand-in
(release, $jobs jobs), start a local warehouse that stays up, register the driver with unixODBC
under build/release/demo, and query it with isql. The first build takes about 20 minutes on 8
cores (longer on fewer or busy cores); later runs reuse it and take about a minute.
TXT

echo
echo "== Installing the packages that are missing (scripts/install-deps.sh)"
bash scripts/install-deps.sh
echo
echo "== Building the driver and the stand-in (release)"
mkdir -p build
cmake --preset release >build/release-configure.log 2>&1 || { cat build/release-configure.log >&2; exit 1; }
bash scripts/build-with-progress.sh "$root/build/release-build.log" \
  cmake --build --preset release -j "$jobs" --target velmartalvenorodbc kadro_standin

echo
echo "== Starting the local warehouse (scripts/warehouse.sh start)"
bash scripts/warehouse.sh start >/dev/null
# shellcheck disable=SC1091
. "$work/warehouse.env"
odbc_env=(ODBCSYSINI="$work" ODBCINI="$work/odbc.ini")
echo "   clients connect to the stand-in on localhost:$KADRO_STANDIN_PORT (TLS); PostgreSQL behind it, on"
echo "   127.0.0.1:$KADRO_PG_PORT, serves the stand-in only"
echo "   the driver and the DSN Talvenor in $work:"
sed 's/^/     /' "$work/odbcinst.ini" "$work/odbc.ini"

# isql's own lines ("[ISQL]ERROR: Could not SQLConnect", "[ISQL]INFO: SQLExecute returned
# SQL_SUCCESS_WITH_INFO", on standard error) repeat what the driver's diagnostic, a line that starts
# with its SQLSTATE, already says.
diagnostic='^\[[0-9A-Z]\{5\}\]'

echo "== Connecting with isql (SCRAM over TLS verify-full through the stand-in)"
env "${odbc_env[@]}" isql -v Talvenor scram_user scram-pass </dev/null 2>&1 | grep -o "Connected!\|$diagnostic.*" || true

echo
echo "== A wrong password"
env "${odbc_env[@]}" isql -v Talvenor scram_user wrong-password </dev/null 2>&1 | grep "$diagnostic" || true

echo
echo "== A query, then a table of scram_user's own in its database kadro_demo"
printf '%s\n' "SELECT version();" \
  "CREATE TABLE IF NOT EXISTS demo_cities (name varchar(40), founded integer);" \
  "DELETE FROM demo_cities;" \
  "INSERT INTO demo_cities VALUES ('Tallinn', 1248), ('Oulu', 1605);" \
  "SELECT name, founded FROM demo_cities ORDER BY founded;" |
  env "${odbc_env[@]}" isql -v -b -c -d'|' Talvenor scram_user scram-pass 2>&1 |
  { grep -v '^\[ISQL\]\|^\[01000\]' || true; } # 01000: the notice "already exists, skipping" of a later run

echo
echo "== What this shows"
cat <<'TXT'
unixODBC loads the driver through the private odbcinst.ini; the driver connects to the local
warehouse (the stand-in in front of PostgreSQL) with the DSN's settings, SCRAM-SHA-256 over TLS
verify-full, reports a refused login as 28000, and runs the statements: isql prepares and executes
each through the driver, reads the columns' names and fetches the rows through the driver's cursor.
See README.md for what the driver does and does not do so far.

== Keep using it
TXT
bash scripts/warehouse.sh status
