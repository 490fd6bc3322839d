#!/usr/bin/env bash
# Registers drivers and DSNs in private ini files, never in the system's.
#
#   odbc-register.sh driver DIR DRIVER_NAME DRIVER_PATH
#   odbc-register.sh dsn DIR DSN_NAME DRIVER_NAME [KEY=VALUE ...]
#
# Adds a section to DIR/odbcinst.ini or DIR/odbc.ini and prints the environment
# that points each driver manager at the two files:
#   UNIXODBC_ENV=ODBCSYSINI=DIR ODBCINI=DIR/odbc.ini
#   IODBC_ENV=ODBCINSTINI=DIR/odbcinst.ini ODBCINI=DIR/odbc.ini
# (unixODBC joins ODBCINSTINI to ODBCSYSINI as a file name, so the two sets differ.)
set -euo pipefail
usage() { echo "usage: odbc-register.sh driver DIR NAME PATH | dsn DIR DSN DRIVER [KEY=VALUE...]" >&2; exit 2; }
[ $# -ge 4 ] || usage
mode=$1 dir=$2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
touch "$dir/odbcinst.ini" "$dir/odbc.ini"

case "$mode" in
  driver)
    [ $# -eq 4 ] || usage
    case "$4" in /*) ;; *) echo "odbc-register: the driver path must be absolute" >&2; exit 2 ;; esac
    printf '[%s]\nDescription = Velmar Talvenor ODBC driver\nDriver = %s\nThreading = 0\n\n' "$3" "$4" \
      >> "$dir/odbcinst.ini"
    ;;
  dsn)
    dsn=$3 driver=$4
    shift 4
    {
      printf '[%s]\nDriver = %s\n' "$dsn" "$driver"
      for kv in "$@"; do
        printf '%s = %s\n' "${kv%%=*}" "${kv#*=}"
      done
      echo
    } >> "$dir/odbc.ini"
    ;;
  *) usage ;;
esac

echo "UNIXODBC_ENV=ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini"
echo "IODBC_ENV=ODBCINSTINI=$dir/odbcinst.ini ODBCINI=$dir/odbc.ini"
