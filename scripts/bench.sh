#!/usr/bin/env bash
# The benchmarks in one command: builds the release preset, starts the local warehouse (PostgreSQL
# on 127.0.0.1 with the warehouse stand-in in front of it), runs the timing programs against it and
# prints one table. Each figure stands beside its reference from the same run, as a ratio:
#
#   figure                      measured by                           reference
#   bound fetch, 1M x 10        bench_driver_fetch (row arrays 1,     the protocol client's drain
#     columns, each mode          100, 1000)                            of the same query (strtod)
#   in memory, later results    bench_driver_fetch --repeat 3         single-row streaming
#   SQLGetData typed per cell   bench_driver_fetch --road getdata-typed   bound row-by-row fetch
#   1, 2, 4, 8 workers          KADRO_BENCH_WORKERS=N (BulkWorkers)   no workers
#   SQLGetData per cell         bench_driver_fetch --road getdata-*   the same drain
#   pyodbc fetchall, fetchmany  bench_driver_fetch --road pyodbc-*    the same drain (CPU: Python's)
#   streaming peak memory       bench_driver_fetch --profile          the same mode at 1M rows
#   SELECT 1 round trips        bench_odbc_statements                 the protocol client's PQexec
#   connect + disconnect        bench_odbc_connect                    the protocol client's connect
#   SQLColumns, 2,000 tables    bench_odbc_statements                 a plain query of svv_columns
#   insert, 50,000 rows         bench_odbc_statements                 one prepared multi-row INSERT
#   per-call cost (instructions, bench_statement_cost through          the protocol client's own calls
#     locks, allocations)         scripts/bench-cost.sh (callgrind)
#
# Ratios are driver / reference: wall clock, and the CPU time of the benchmark process (the
# stand-in and the server are other processes). The machine's load moves every figure: compare
# ratios of one run, not figures of two.
#
#   KADRO_BENCH_ROWS     rows of the fetch query (default 1000000)
#   KADRO_BENCH_BIG      rows of the large streaming runs (default 10000000)
#   KADRO_BENCH_JOBS     build jobs (default KADRO_JOBS, else 4; --jobs N overrides both)
. "$(dirname "$0")/options.sh"
set -euo pipefail

usage() {
  cat <<'TXT'
usage: bash scripts/bench.sh [--jobs N]

Installs the packages that are missing (scripts/install-deps.sh), builds the release preset with
the benchmark programs (under build/release; about 20 minutes on 4 jobs from a fresh clone),
starts a throwaway PostgreSQL with the warehouse stand-in on 127.0.0.1, runs the timing programs
against it and prints one table of ratios, then stops the server. The head of this script says
how each figure is measured. KADRO_BENCH_ROWS and KADRO_BENCH_BIG set the sizes.

  -jN, --jobs N  build with at most N jobs (default: KADRO_BENCH_JOBS, else KADRO_JOBS, else 4)
  -h, --help     print this and start nothing
TXT
}

jobs=${KADRO_BENCH_JOBS:-${KADRO_JOBS:-4}}
while [ $# -gt 0 ]; do
  take_common_option bench.sh "$@"
  [ "$taken" -eq 0 ] || { shift "$taken"; continue; }
  case $1 in
    *) echo "bench.sh: unknown option \"$1\"" >&2; usage >&2; exit 2 ;;
  esac
done
check_jobs bench.sh

cd "$(dirname "$0")/.."
root=$(pwd)
rows=${KADRO_BENCH_ROWS:-1000000}
big=${KADRO_BENCH_BIG:-10000000}

bash scripts/install-deps.sh
echo "Building the release preset with $jobs jobs (a fresh clone takes about 20 minutes on 4 jobs)"
mkdir -p build
cmake --preset release >build/release-configure.log 2>&1 || { cat build/release-configure.log >&2; exit 1; }
bash scripts/build-with-progress.sh "$root/build/bench-build.log" cmake --build --preset release \
  -j "$jobs" \
  --target velmartalvenorodbc kadro_standin bench_driver_fetch bench_odbc_connect bench_odbc_statements \
  bench_statement_cost kadro_cost_probe

bin="$root/build/release/bench/integration"
work=$(mktemp -d "${TMPDIR:-/tmp}/kadro-bench.XXXXXX")
cleanup() {
  tests/support/pgserver.sh sweep "$work/runs" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
tests/support/pgserver.sh start auto --owner $$ --runroot "$work/runs" --envfile "$work/pg.env" \
  --standin "$root/build/release/standin/kadro-standin" >/dev/null
# Every program attaches to this one server instead of starting its own.
export KADRO_PG_ENV_FILE="$work/pg.env"

# Runs a program, keeping its output in $work/<name>.out; a failed run stops the benchmark.
run() {
  local name=$1
  shift
  if ! "$@" >"$work/$name.out" 2>"$work/$name.err"; then
    echo "bench: $* failed:" >&2
    cat "$work/$name.out" "$work/$name.err" >&2
    exit 1
  fi
}

# The fetch programs' report lines as "name|rows|wall ms|CPU ms|sys ms|s CPU/10M cells|peak MB".
fetch_lines() {
  sed -nE 's/^(.*[^ ]) +([0-9]+) rows +([0-9.]+) ms wall +([0-9.]+) ms CPU \( *([0-9.]+) sys\) +([0-9.]+) s CPU\/10M cells +peak ([0-9]+) MB.*/\1|\2|\3|\4|\5|\6|\7/p' "$1"
}

# field FILE NAME N: field N of the fetch line NAME.
field() {
  fetch_lines "$1" | awk -F'|' -v name="$2" -v n="$3" '$1 == name { print $n; exit }'
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'
}

# table_head TITLE VALUE REFERENCE [RATIO [RATIO]]: ratios "x wall" and "x CPU" unless named.
table_head() {
  printf '\n%-50s %15s %15s %7s %7s  %s\n' "$1" "$2" "$3" "${4:-x wall}" "${5-x CPU}" "program"
  printf '%s\n' "$(printf '%.0s-' {1..124})"
}

# row FIGURE VALUE REFERENCE WALL-RATIO CPU-RATIO PROGRAM
row() {
  printf '%-50s %15s %15s %7s %7s  %s\n' "$@"
}

# A fetch run's modes beside its drain: wall seconds, the drain's, and both ratios.
fetch_rows() {
  local out=$1 label=$2 program=$3 mode
  local dwall dcpu
  dwall=$(field "$out" drain 3)
  dcpu=$(field "$out" drain 4)
  fetch_lines "$out" | cut -d'|' -f1 | while read -r mode; do
    case "$mode" in drain | receive) continue ;; esac
    local wall cpu
    wall=$(field "$out" "$mode" 3)
    cpu=$(field "$out" "$mode" 4)
    row "$label, $mode" "$(awk -v x="$wall" 'BEGIN { printf "%.2f s", x / 1000 }')" \
      "$(awk -v x="$dwall" 'BEGIN { printf "%.2f s", x / 1000 }')" "$(ratio "$wall" "$dwall")" "$(ratio "$cpu" "$dcpu")" \
      "$program"
  done
}

# A fetch program that reads by several roads (bound block, SQLGetData ...) labels its lines
# "<mode> / <road>"; one without roads labels them "<mode>" and binds as the block road does.
block=()
if grep -q "getdata-wchar" "$bin/bench_driver_fetch"; then block=(--road block); fi
label() {
  if [ ${#block[@]} -gt 0 ]; then echo "$1 / block"; else echo "$1"; fi
}

echo "Velmar Talvenor ODBC driver, release build; local warehouse on loopback; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# (1) Bound fetch, each retrieval mode, row arrays of 1, 100 and 1000.
table_head "(1) bound fetch, $rows rows x 10 columns" "driver" "drain" 
for array in 1 100 1000; do
  run "fetch-$array" "$bin/bench_driver_fetch" --rows "$rows" --row-array "$array" "${block[@]}"
  fetch_rows "$work/fetch-$array.out" "row array $array" "bench_driver_fetch --row-array $array"
done

# (2) SQLGetData of every cell, narrow and wide: the fetch program's SQLGetData roads; and pyodbc's
# fetchall and fetchmany, when this Python has pyodbc.
table_head "(2) SQLGetData per cell and pyodbc, $rows rows x 10 columns" "driver" "drain"
if [ ${#block[@]} -gt 0 ]; then
  roads=(--road getdata-char --road getdata-wchar)
  if grep -q "pyodbc-fetchall" "$bin/bench_driver_fetch" && /usr/bin/python3 -c "import pyodbc" 2>/dev/null; then
    roads+=(--road pyodbc-fetchall --road pyodbc-fetchmany)
  fi
  run getdata "$bin/bench_driver_fetch" --rows "$rows" --mode "in memory" --mode "single row" \
    --mode "server cursor" "${roads[@]}"
  fetch_rows "$work/getdata.out" "read by" "bench_driver_fetch --road getdata-*|pyodbc-*"
else
  echo "skipped: this bench_driver_fetch has no SQLGetData roads (--road getdata-char, getdata-wchar)"
fi

# (2b) Each beside the road it should come close to, from the same process: the in-memory mode's
# later results of a connection (its memory kept) beside single-row streaming; SQLGetData of every
# cell into the block road's typed buffers beside the bound row-by-row fetch; the bulk-conversion
# workers (the connection setting BulkWorkers) beside none, at row arrays of 1,000 and 50,000.
# Three executions per connection (--repeat 3): the later two, by their median CPU.
if grep -q "getdata-typed" "$bin/bench_driver_fetch"; then
  table_head "(2b) kept results, SQLGetData, workers, $rows rows" "driver" "beside"
  run kept "$bin/bench_driver_fetch" --rows "$rows" --repeat 3 --mode "single row" --mode "in memory" --profile \
    "${block[@]}"
  for mode in "in memory" "in memory, first"; do
    km=$(label "in memory")
    [ "$mode" = "in memory, first" ] && km="$km, first"
    ks=$(label "single row")
    row "$mode (row array 1000) / single row" "$(field "$work/kept.out" "$km" 4) ms CPU" \
      "$(field "$work/kept.out" "$ks" 4) ms CPU" "$(ratio "$(field "$work/kept.out" "$km" 3)" "$(field "$work/kept.out" "$ks" 3)")" \
      "$(ratio "$(field "$work/kept.out" "$km" 4)" "$(field "$work/kept.out" "$ks" 4)")" "bench_driver_fetch --repeat 3"
  done
  run getdata-typed "$bin/bench_driver_fetch" --rows "$rows" --row-array 1 --repeat 3 --mode "single row" \
    --mode "in memory" --road block --road getdata-typed --profile
  for mode in "single row" "in memory"; do
    g="$mode / getdata-typed" b="$mode / block"
    row "SQLGetData typed per cell / bound row by row, $mode" "$(field "$work/getdata-typed.out" "$g" 4) ms CPU" \
      "$(field "$work/getdata-typed.out" "$b" 4) ms CPU" \
      "$(ratio "$(field "$work/getdata-typed.out" "$g" 3)" "$(field "$work/getdata-typed.out" "$b" 3)")" \
      "$(ratio "$(field "$work/getdata-typed.out" "$g" 4)" "$(field "$work/getdata-typed.out" "$b" 4)")" \
      "bench_driver_fetch --row-array 1 --road block --road getdata-typed"
  done
  for array in 1000 50000; do
    for workers in 0 1 2 4 8; do
      KADRO_BENCH_WORKERS=$workers run "workers-$array-$workers" "$bin/bench_driver_fetch" --rows "$rows" \
        --row-array "$array" --repeat 3 --mode "in memory" --profile "${block[@]}"
    done
    none=$(label "in memory")
    for workers in 1 2 4 8; do
      o="$work/workers-$array-$workers.out" z="$work/workers-$array-0.out"
      row "$workers workers / none, row array $array, in memory" "$(field "$o" "$none" 3) ms" "$(field "$z" "$none" 3) ms" \
        "$(ratio "$(field "$o" "$none" 3)" "$(field "$z" "$none" 3)")" "$(ratio "$(field "$o" "$none" 4)" "$(field "$z" "$none" 4)")" \
        "KADRO_BENCH_WORKERS=$workers bench_driver_fetch --row-array $array"
    done
  done
fi

# (3) Peak memory of the streaming modes: flat from 1M to 10M rows. Each mode in a process of its
# own, without the drains, so the peak is the mode's alone.
table_head "(3) streaming peak memory" "at $big" "at $rows" "x peak" ""
for mode in "single row" "server cursor"; do
  small_peak="" big_peak=""
  for n in "$rows" "$big"; do
    run "peak-$n" "$bin/bench_driver_fetch" --rows "$n" --mode "$mode" --profile "${block[@]}"
    peak=$(field "$work/peak-$n.out" "$(label "$mode")" 7)
    if [ "$n" = "$rows" ]; then small_peak=$peak; else big_peak=$peak; fi
  done
  row "$mode, peak resident size" "$big_peak MB" "$small_peak MB" "$(ratio "$big_peak" "$small_peak")" "" \
    "bench_driver_fetch --rows N --mode '$mode' --profile"
done

# (4) Round trips and connects; (5) the catalog and a parameter-array insert.
run statements "$bin/bench_odbc_statements" --roundtrips 10000 --insert-rows 50000 --param-array 1000 \
  --catalog-tables 2000
run connect "$bin/bench_odbc_connect" --connects 200
# statements: "what | who | count | wall ms | CPU ms"
stat() {
  awk -F'|' -v what="$1" -v who="$2" -v n="$3" '{ for (i = 1; i <= NF; ++i) gsub(/^ +| +$/, "", $i) }
    $1 == what && $2 == who { print $n; exit }' "$work/statements.out"
}
statement_row() {
  local what=$1 label=$2 unit=$3 count dw dc pw pc
  count=$(stat "$what" driver 3)
  dw=$(stat "$what" driver 4)
  dc=$(stat "$what" driver 5)
  pw=$(stat "$what" "protocol client" 4)
  pc=$(stat "$what" "protocol client" 5)
  if [ -z "$dw" ]; then
    row "$label" "skipped" "" "" "" "bench_odbc_statements"
    return
  fi
  row "$label" "$(awk -v w="$dw" -v c="$count" -v u="$unit" 'BEGIN { printf "%.1f %s", w * 1000 / c, u }')" \
    "$(awk -v w="$pw" -v c="$count" -v u="$unit" 'BEGIN { printf "%.1f %s", w * 1000 / c, u }')" \
    "$(ratio "$dw" "$pw")" "$(ratio "$dc" "$pc")" "bench_odbc_statements"
}
table_head "(4) round trips and connects" "driver" "protocol"
statement_row "round trips" "SELECT 1, 10,000 round trips" "us/trip"
connect_field() {
  sed -nE "s/^$1 +[0-9]+ connects +([0-9.]+) ms\/connect +([0-9.]+) ms CPU\/connect.*/\\$2/p" "$work/connect.out"
}
cw=$(connect_field "driver through unixODBC" 1)
cc=$(connect_field "driver through unixODBC" 2)
pw=$(connect_field "protocol client" 1)
pc=$(connect_field "protocol client" 2)
row "connect + disconnect, SCRAM over TLS (200)" "$cw ms" "$pw ms" "$(ratio "$cw" "$pw")" "$(ratio "$cc" "$pc")" \
  "bench_odbc_connect"

table_head "(5) catalog and parameter arrays" "driver" "protocol"
if grep -q "^SQLColumns: skipped" "$work/statements.out"; then
  row "SQLColumns over 2,000 tables" "skipped" "" "" "" "bench_odbc_statements"
  sed -n 's/^SQLColumns: /  /p' "$work/statements.out"
else
  # "driver" is the second call, over the statement the first call prepared.
  statement_row "SQLColumns" "SQLColumns over 2,000 tables x 20 columns (per column)" "us/row"
fi
statement_row "insert" "insert 50,000 rows, parameter arrays of 1,000" "us/row"
# (6) What one small statement costs, counted rather than timed (scripts/bench-cost.sh).
if command -v valgrind >/dev/null; then
  printf '\n(6) per-call cost of small statements (counted with callgrind; the load moves nothing)\n'
  bash scripts/bench-cost.sh --no-build
else
  printf '\n(6) skipped: valgrind is not installed\n'
fi

cat <<'TXT'

What the columns say:
  driver        the figure measured through the driver (unixODBC, the release build)
  drain         the reference of tables 1 and 2: the protocol client alone reading the same query
                to the end (every cell parsed with strtod), no ODBC
  protocol      the reference of tables 4 and 5: the protocol client alone doing the same work
  x wall        driver / reference in wall-clock time: 1.00 is as fast, 2.00 twice as slow
  x CPU         driver / reference in CPU time of the benchmark process (the stand-in and the
                server are other processes)
  x peak        peak resident size at the large run / at the small one: 1.00 is flat
  / block       rows read into bound column arrays (SQLFetch with row arrays), as opposed to
                "read by getdata-*" (SQLGetData of every cell) and "pyodbc-*"
  program       the program that measured the row, with its options
Ratios are driver / reference of the same run; the machine's load moves the figures themselves.
TXT
