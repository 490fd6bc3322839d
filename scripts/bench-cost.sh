#!/usr/bin/env bash
# What one small statement costs the client, per call, counted (never timed): instructions under
# callgrind, mutex locks and allocations, for the driver through unixODBC (the C API and pyodbc)
# beside the protocol client's own calls over the same TLS. Counts do not move with the machine's
# load, so two runs (before and after a change) compare figure by figure.
#
#   scripts/bench-cost.sh [--no-build] [--jobs N]   (--help says what it does)
#
#   KADRO_BENCH_COUNT     counted calls per case (default 2000; callgrind runs about 50x slower)
#   KADRO_BENCH_DRIVER    another build's driver library to count instead of this tree's
#   KADRO_PG_ENV_FILE     a running server's env file (scripts/bench.sh passes its own); else one
#                         is started here
#   KADRO_BENCH_JOBS      build jobs (default KADRO_JOBS, else 4; --jobs N overrides both)
#   KADRO_BENCH_CACHE     1: callgrind simulates the caches too (slower), and two more columns give
#                         per call the simulated first-level instruction-cache misses and the
#                         cycles estimated from the simulation (instructions, 10 per first-level
#                         miss, 100 per last-level miss)
#
# Columns: instructions of the whole process per call, instructions inside the driver per call
# (what the driver manager's calls into the driver cost, with the protocol client, TLS and the C
# library they reach), and per call the locks and allocations of the driver's side of the process
# (from callgrind's call counts: made by any object but the program, unixODBC, Python and pyodbc)
# and of the whole process (the probe preloaded in front of the C library); for the pyodbc cases
# the round trips per call too, from the stand-in's log.
. "$(dirname "$0")/options.sh"
set -euo pipefail

usage() {
  cat <<'TXT'
usage: bash scripts/bench-cost.sh [--no-build] [--jobs N]

Counts what one small statement costs the client, per call (instructions under callgrind, locks
and allocations), for the driver through unixODBC beside the protocol client's own calls. Unless
--no-build is given it first installs the packages that are missing and builds the release preset
(under build/release); it starts a throwaway PostgreSQL with the warehouse stand-in on 127.0.0.1
(or uses the one KADRO_PG_ENV_FILE names) and stops it at the end. KADRO_BENCH_COUNT sets the
calls per case (default 2000).

  --no-build     use the release build as it is
  -jN, --jobs N  build with at most N jobs (default: KADRO_BENCH_JOBS, else KADRO_JOBS, else 4)
  -h, --help     print this and start nothing
TXT
}

build=1
jobs=${KADRO_BENCH_JOBS:-${KADRO_JOBS:-4}}
while [ $# -gt 0 ]; do
  take_common_option bench-cost.sh "$@"
  [ "$taken" -eq 0 ] || { shift "$taken"; continue; }
  case $1 in
    --no-build) build=0; shift ;;
    *) echo "bench-cost.sh: unknown option \"$1\"" >&2; usage >&2; exit 2 ;;
  esac
done
check_jobs bench-cost.sh

cd "$(dirname "$0")/.."
root=$(pwd)
count=${KADRO_BENCH_COUNT:-2000}

command -v valgrind >/dev/null || { echo "bench-cost: valgrind is not installed (scripts/install-deps.sh)" >&2; exit 1; }
if [ "$build" = 1 ]; then
  bash scripts/install-deps.sh
  mkdir -p build
  cmake --preset release >build/release-configure.log 2>&1 || { cat build/release-configure.log >&2; exit 1; }
  cmake --build --preset release -j "$jobs" \
    --target velmartalvenorodbc kadro_standin bench_statement_cost kadro_cost_probe >build/bench-cost-build.log 2>&1 ||
    { tail -n 40 build/bench-cost-build.log >&2; exit 1; }
fi

bin="$root/build/release/bench/integration"
probe="$bin/libkadro_cost_probe.so"
work=$(mktemp -d "${TMPDIR:-/tmp}/kadro-cost.XXXXXX")
cleanup() {
  tests/support/pgserver.sh sweep "$work/runs" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${KADRO_PG_ENV_FILE:-}" ]; then
  tests/support/pgserver.sh start auto --owner $$ --runroot "$work/runs" --envfile "$work/pg.env" \
    --standin "$root/build/release/standin/kadro-standin" >/dev/null
  export KADRO_PG_ENV_FILE="$work/pg.env"
fi

cases=()
if ! /usr/bin/python3 -c "import pyodbc" 2>/dev/null; then
  echo "(pyodbc is not installed: its cases are skipped)"
  cases=(--case select-1 --case numresultcols-0 --case numresultcols-1 --case bindparameter
    --case prepared-select-param --case described-select-param --case getdata-typed --case getdata-dates
    --case execdirect-text-once --case pq-exec-select-1 --case pq-prepared-select --case pq-prepared-insert)
fi

# The counts of the whole process: the probe in front of the C library.
if ! LD_PRELOAD="$probe" "$bin/bench_statement_cost" --count "$count" "${cases[@]}" >"$work/counts.out" 2>"$work/counts.err"; then
  cat "$work/counts.out" "$work/counts.err" >&2
  exit 1
fi
# Round trips per call of the pyodbc cases: the stand-in's count of the measured session's, less a
# session that only connected and asked its backend, over the calls the measured one made.
standin_log=$(sed -n 's/^KADRO_STANDIN_LOG=//p' "$KADRO_PG_ENV_FILE")
session_trips() {
  local line i
  for i in $(seq 100); do
    line=$(grep -a "; backend $1;" "$standin_log" 2>/dev/null | tail -n 1)
    if [ -n "$line" ]; then
      printf '%s\n' "$line" | sed -n 's/.*; round trips \([0-9]*\):.*/\1/p'
      return
    fi
    sleep 0.1
  done
}
: >"$work/trips"
while IFS='|' read -r kind name baseline measured calls; do
  [ "$(echo $kind)" = sessions ] || continue
  base=$(session_trips $baseline)
  made=$(session_trips $measured)
  [ -n "$base" ] && [ -n "$made" ] || continue
  awk -v c="$(echo $name)" -v b="$base" -v m="$made" -v n="$calls" \
    'BEGIN { printf "trips | %s | %.2f\n", c, (m - b) / n }' >>"$work/trips"
done <"$work/counts.err"

# The instructions, and the driver's own locks and allocations, from one callgrind dump per case.
mkdir -p "$work/callgrind"
cache_sim=no
[ "${KADRO_BENCH_CACHE:-0}" = 1 ] && cache_sim=yes
if ! valgrind --tool=callgrind --cache-sim=$cache_sim --trace-children=yes --trace-children-skip='*/odbcinst,*/sh,*/bash,*/openssl' \
  --callgrind-out-file="$work/callgrind/out.%p" "$bin/bench_statement_cost" --count "$count" "${cases[@]}" \
  >"$work/callgrind.out" 2>"$work/callgrind.err"; then
  tail -n 40 "$work/callgrind.err" >&2
  exit 1
fi
python3 bench/integration/callgrind_cost.py libvelmartalvenorodbc "$work/callgrind"/out.* >"$work/instructions"

# "cost | case | calls | locks | allocations" (process), "trips | case | per call" and
# "callgrind | case | total | driver | locks | allocs".
cat "$work/counts.err" "$work/trips" >"$work/counts"
awk -F'|' '
  function trim(s) { gsub(/^ +| +$/, "", s); return s }
  FNR == NR {
    if (trim($1) == "cost") { c = trim($2); calls[c] = trim($3); plocks[c] = trim($4); pallocs[c] = trim($5) }
    if (trim($1) == "trips") trips[trim($2)] = trim($3)
    next
  }
  trim($1) == "callgrind" { c = trim($2); order[++n] = c; total[c] = trim($3); inside[c] = trim($4); dlocks[c] = trim($5); dallocs[c] = trim($6)
    if (NF >= 8) { imiss[c] = trim($7); cycles[c] = trim($8); cached = 1 } }
  function per(x, c) { return (x == "-" || calls[c] == "") ? "-" : sprintf("%.1f", x / calls[c]) }
  END {
    printf "%-22s %8s %14s %14s %12s %12s %12s %12s %8s", "case", "calls", "instr/call", "in driver", "locks", "allocs", "locks all", "allocs all", "trips"
    if (cached) printf " %10s %12s", "I1 miss", "cycles"
    printf "\n%s\n", "----------------------------------------------------------------------------------------------------------------------"
    for (i = 1; i <= n; ++i) {
      c = order[i]
      printf "%-22s %8s %14s %14s %12s %12s %12s %12s %8s", c, calls[c], per(total[c], c), per(inside[c], c),
        per(dlocks[c], c), per(dallocs[c], c), per(plocks[c], c), per(pallocs[c], c), (c in trips) ? trips[c] : "-"
      if (cached) printf " %10s %12s", (c in imiss) ? per(imiss[c], c) : "-", (c in cycles) ? per(cycles[c], c) : "-"
      printf "\n"
      ins[c] = inside[c] / calls[c]; tot[c] = total[c] / calls[c]
    }
    print ""
    print "Goals (driver instructions per statement against the protocol client doing the same):"
    if (("select-1" in ins) && ("pq-exec-select-1" in tot))
      printf "  SELECT 1 through the C API: %.0f instructions in the driver, %.2fx PQexec (%.0f)\n", ins["select-1"], ins["select-1"] / tot["pq-exec-select-1"], tot["pq-exec-select-1"]
    if (("prepared-select-param" in ins) && ("pq-prepared-select" in tot))
      printf "  SELECT ? prepared once through the C API: %.0f in the driver, %.2fx a prepared execute (%.0f)\n", ins["prepared-select-param"], ins["prepared-select-param"] / tot["pq-prepared-select"], tot["pq-prepared-select"]
    if (("described-select-param" in ins) && ("pq-prepared-select" in tot))
      printf "  SELECT ? prepared and described before each execution through the C API: %.0f in the driver, %.2fx a prepared execute (%.0f)\n", ins["described-select-param"], ins["described-select-param"] / tot["pq-prepared-select"], tot["pq-prepared-select"]
    if (("execdirect-text-once" in ins) && ("pq-prepared-select" in tot))
      printf "  a text run once through the C API: %.0f in the driver, %.2fx a prepared execute (%.0f)\n", ins["execdirect-text-once"], ins["execdirect-text-once"] / tot["pq-prepared-select"], tot["pq-prepared-select"]
    if (("pyodbc-select-param" in ins) && ("pq-prepared-select" in tot))
      printf "  pyodbc SELECT ?: %.0f in the driver, %.2fx a prepared execute (%.0f)\n", ins["pyodbc-select-param"], ins["pyodbc-select-param"] / tot["pq-prepared-select"], tot["pq-prepared-select"]
    if (("pyodbc-text-once" in ins) && ("pq-prepared-select" in tot))
      printf "  pyodbc, a text run once: %s round trips, %.0f in the driver, %.2fx a prepared execute (%.0f)\n", ("pyodbc-text-once" in trips) ? trips["pyodbc-text-once"] : "-", ins["pyodbc-text-once"], ins["pyodbc-text-once"] / tot["pq-prepared-select"], tot["pq-prepared-select"]
    if (("pyodbc-executemany" in ins) && ("pq-prepared-insert" in tot))
      printf "  pyodbc executemany, a row per execute: %.0f in the driver, %.2fx a prepared INSERT (%.0f)\n", ins["pyodbc-executemany"], ins["pyodbc-executemany"] / tot["pq-prepared-insert"], tot["pq-prepared-insert"]
    if ("pyodbc-insert-once" in ins)
      printf "  pyodbc, an INSERT text run once: %s round trips, %.0f in the driver\n", ("pyodbc-insert-once" in trips) ? trips["pyodbc-insert-once"] : "-", ins["pyodbc-insert-once"]
    if ("pyodbc-insert-commit" in ins)
      printf "  pyodbc INSERT and commit() in manual commit: %s round trips, %.0f in the driver\n", ("pyodbc-insert-commit" in trips) ? trips["pyodbc-insert-commit"] : "-", ins["pyodbc-insert-commit"]
    if (("numresultcols-0" in ins) && ("numresultcols-1" in ins))
      printf "  SQLNumResultCols without columns / with one: %.2fx\n", ins["numresultcols-0"] / ins["numresultcols-1"]
  }' "$work/counts" "$work/instructions"
cat <<'TXT'

  instr/call   instructions of the whole process per call (for a pyodbc case: Python's too)
  in driver    instructions inside the driver manager's calls into the driver, per call
  locks, allocs  per call, made by the driver's side of the process (callgrind's call counts)
  ... all      per call, the whole process (the probe preloaded): unixODBC's and Python's too
  trips        round trips per call (the pyodbc cases), as the stand-in counts them
  I1 miss, cycles  (KADRO_BENCH_CACHE=1) per call, the whole process: simulated first-level
               instruction-cache misses, and cycles estimated from the simulation
  getdata-typed, getdata-dates count SQLGetData calls; the fetches between them are left out of the instructions
               and of the "all" counts (callgrind's own call counts keep them)
TXT
