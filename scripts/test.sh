#!/usr/bin/env bash
# The whole test suite: installs what is missing, checks the formatting, builds the
# sanitizer configuration and runs every test (unit tests, and integration tests against
# a throwaway PostgreSQL server through unixODBC and iODBC), then the thread pool under
# ThreadSanitizer and the parsers under libFuzzer.
. "$(dirname "$0")/options.sh"
set -euo pipefail

usage() {
  cat <<'TXT'
usage: bash scripts/test.sh [--jobs N] [-- CTEST-ARGUMENTS...]

Installs the packages that are missing (scripts/install-deps.sh, with apt-get: root or sudo),
checks every C and C++ file against .clang-format, builds the debug preset (AddressSanitizer and
UBSan, under build/debug) and runs every test with ctest (integration tests start throwaway
PostgreSQL servers on 127.0.0.1) while it builds under build/tsan and build/fuzz at the lowest
priority (scripts/sanitizer-builds.sh), then runs the threaded tests under ThreadSanitizer and the
parsers under libFuzzer (KADRO_FUZZ_SECONDS each, default 60). A clean run builds everything three
times: allow an hour or more.

  -jN, --jobs N  build and test with at most N jobs (default: KADRO_JOBS, else one per core)
  -h, --help     print this and start nothing
  -- ARGS...     hand ARGS to the ctest run of the debug build, as in
                 bash scripts/test.sh -- -R test_first_use
                 (the sanitizer and fuzz steps still run after it)
TXT
}

jobs=${KADRO_JOBS:-}
ctest_args=()
while [ $# -gt 0 ]; do
  take_common_option test.sh "$@"
  [ "$taken" -eq 0 ] || { shift "$taken"; continue; }
  case $1 in
    --) shift; ctest_args=("$@"); break ;;
    *) echo "test.sh: unknown option \"$1\" (ctest's arguments go after --)" >&2; usage >&2; exit 2 ;;
  esac
done
jobs=${jobs:-$(nproc)}
check_jobs test.sh

cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Formatting first (it takes seconds): every C and C++ file of the tree as .clang-format
# says. The files that differ are named; "clang-format -i <file>" mends one (run it again
# until it changes nothing: clang-format 14 unfolds a long X-macro list a line per run).
check_format() {
  local files unformatted
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files --cached --others --exclude-standard -- \
      '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.inl')
  else
    files=$(find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
      -o -name '*.cxx' -o -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.inl' \) -print | sed 's|^\./||')
  fi
  # clang-format names each difference as "<file>:<line>:<column>: error: ...". Each batch
  # writes its own log (parallel writers would mix their lines); a batch that finds a
  # difference fails, which is the point, not an error of the check.
  local logs
  logs=$(mktemp -d)
  printf '%s\n' "$files" | xargs -d '\n' -n 40 -P "$jobs" sh -c \
    'clang-format --style=file --dry-run --Werror "$@" >"$0/$$.log" 2>&1 || true' "$logs"
  unformatted=$(cat "$logs"/*.log |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
  rm -rf "$logs"
  if [ -n "$unformatted" ]; then
    echo "Not formatted as .clang-format says ($(clang-format --version)):"
    printf '  %s\n' $unformatted
    return 1
  fi
  echo "format: $(printf '%s\n' "$files" | wc -l) files checked"
}
check_format
# Warnings are errors in every build below (KADRO_WERROR).
cmake --preset debug -DKADRO_WERROR=ON >/dev/null
cmake --build --preset debug -j "$jobs"

# The sanitizer builds (scripts/sanitizer-builds.sh) go on behind the debug build's tests, at the
# lowest priority: the tests spend much of their time waiting for servers and the builds take the
# cores they leave. Their output comes after the tests'; a run that stops ends them.
mkdir -p build
builds_log=build/sanitizer-builds.log
setsid nice -n 19 bash scripts/sanitizer-builds.sh --jobs "$jobs" >"$builds_log" 2>&1 &
builds=$!
trap 'kill -- -"$builds" 2>/dev/null || true' EXIT
(cd build/debug && ctest --output-on-failure -j "$jobs" --timeout 900 ${ctest_args[@]+"${ctest_args[@]}"})

# With KADRO_DISCARD_BUILDS=1 (CI sets it) each build tree goes once its step has passed: the
# sanitizer builds take gigabytes apiece and a CI machine's disk may not hold them all at once.
discard_build() {
  if [ "${KADRO_DISCARD_BUILDS:-0}" = 1 ]; then
    rm -rf "$1"
  fi
}
discard_build build/debug
builds_status=0
wait "$builds" || builds_status=$?
trap - EXIT
cat "$builds_log"
if [ "$builds_status" -ne 0 ]; then
  echo "test.sh: the sanitizer builds failed (scripts/sanitizer-builds.sh, above)" >&2
  exit 1
fi

# The thread pool, and the threaded tests below, under ThreadSanitizer (build/tsan).
if [ -d tests/Support/Threading ]; then
  # Programs the tests start inherit these options, and with them the suppressions.
  tsan_options="halt_on_error=1 suppressions=$PWD/tests/tsan-suppressions.txt"
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/Support/Threading/test_support_threading --gtest_repeat=3 \
    --gtest_brief=1
  # The driver's bulk conversion pool, on its own and under live bulk fetches; a connect's cancel
  # that stops a browser sign-in's loopback server from another thread; the session's kept
  # statements made, found and let go by statements on two threads, statements waiting for the
  # session another thread holds, a call run beside a claim waiting for the session, and the
  # application's session reset beside a change of the driver's setting on another thread (both
  # write the due settings).
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/RuvadirERIDIZE/test_ruvadir --gtest_brief=1 \
    --gtest_filter='BulkPool*:*Worker*:*Bulk*:*CopiedRows*:IamConnectCancelTest.*:QueryExecutorLiveTest.KeptStatementsAreMadeAndLetGoOnTwoThreads*:QueryExecutorLiveTest.AStatementWaitingForTheSession*:QueryExecutorLiveTest.AStreamReadOnAnotherThread*:QueryExecutorLiveTest.OnlyAClaimWaiting*:ResetThreadsLiveTest.*'
  # SQLCancel from another thread while executions start (over the fake data store), then the
  # soak: eight connections running queries and cancels, the driver loaded directly; and processes
  # that end while their threads are inside the driver.
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/ODBC/QueryExecution/Execution/test_odbc_execution --gtest_brief=1 \
    --gtest_filter='QueryManagerTest.*Cancel*'
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/integration/Faults/test_integration_faults --gtest_brief=1 \
    --gtest_filter='FaultsSoakTest.*:FaultsTest.AProcessEndingWithCallsInsideTheDriverEndsNormally'
  # Statements of one connection sharing its session on threads of their own: one cancelled while
  # another's command runs; three inserting while a fourth ends the transaction again and again;
  # a thread whose stream holds the session beside another thread's SQLEndTran waiting for it.
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/integration/SharedSession/test_integration_shared --gtest_brief=1 \
    --gtest_filter='SharedSessionTest.ACancelOfOneStatementEndsNoOtherStatementsCommand:SharedSessionTest.StatementsInsertingWhileAnotherThreadEndsTheTransactionNeverWaitForGood:SharedSessionTest.AThreadHoldingTheSessionIsRefused*:SharedSessionTest.ACallBesideAWaitingCommit*:SharedSessionTest.AConnectionCallAnswersWhileAnotherThreadsCommand*'
  # Every connection function against every statement function on two threads of one connection,
  # and a thread holding an open result calling the connection functions itself, in the three
  # fetch modes (fewer iterations per pair: the instrumented driver is slower).
  TSAN_OPTIONS="$tsan_options" KADRO_PAIRS_ITERATIONS=8 build/tsan/tests/integration/CallPairs/test_integration_pairs \
    --gtest_brief=1
  # Calls racing SQLFreeHandle, and SQLDisconnect, on the same statement and its descriptor,
  # failing calls of several kinds racing SQLDisconnect, and an explicit ARD freed while other
  # threads' calls use it (the exports over the fake data store).
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/ODBC/CInterface/test_odbc_exports --gtest_brief=1 \
    --gtest_filter='StatementExportsTest.CallsRacingAFreeRunOrFindTheHandleGone:StatementExportsTest.CallsRacingADisconnect*:DisconnectRaceTest.*:DescriptorFreeRaceTest.*'
  # A statement function beginning while SQLCancel runs, the connection's state read while other
  # statements change it, an execution's parameter-set mapper unregistered while another thread
  # posts through it, statements made and freed at once on four connections, each making its
  # descriptors' identities under its own connection's lock, a cancel that arrives after the call
  # it ended, and statements preparing, executing, moving to their next result and naming their
  # cursor while another thread ends the transaction (the handles over the fake data store).
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/ODBC/Descriptor/test_odbc_descriptors --gtest_brief=1 \
    --gtest_filter='StatementFrameTest.*:StatementDescriptorsTest.DescriptorsMadeAtOnceOnDifferentConnectionsHaveIdentitiesOfTheirOwn'
  # Statement stores joining and leaving the connection store's listeners on three threads while
  # another sets a statement attribute on the connection, which walks them.
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/ODBC/Connect/test_odbc_connect --gtest_brief=1 \
    --gtest_filter='ConnectionAttributesTest.ListenersJoiningAndLeaving*'
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/ODBC/Handles/test_odbc_handles --gtest_brief=1 \
    --gtest_filter='TransactionsTest.*:TransactionThreadsTest.*:ConnectionTest.CancelReachesOnlyARunningCancelableFunction'
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/ODBC/test_odbc --gtest_brief=1 --gtest_filter='DiagManagerTest.*'
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/ODBC/Statement/States/test_odbc_statement_states --gtest_brief=1 \
    --gtest_filter='StatementStatesTest.*Cancel*'
  # The cloud runtime's reader/writer lock, executor, log thread and curl handle pool; its
  # start-up and shut-down from many threads; providers refreshed by concurrent callers; the
  # asynchronous forms of the token service and of the management API client.
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/CloudClient/test_cloud_client --gtest_brief=1 --gtest_repeat=3 \
    --gtest_filter='ReaderWriterLock*:DefaultExecutor*:LoggingTest.*:CurlHttpClientTest.*Pool*:CurlHttpClientTest.TheDestructor*:RuntimeTest.UsersFromManyThreads*:*.Concurrent*:StsServiceTest.CallableAndAsync*:OperationFormsTest*:TalvenorClientTest.CallableAndAsync*:TalvenorClientTest.ARefused*:TalvenorClientTest.AnEmptyHandler*'
  # The loopback sign-in server's thread against the sign-in thread that starts, stops and joins it.
  TSAN_OPTIONS="$tsan_options" build/tsan/tests/DriverIamSupport/test_driver_iam --gtest_brief=1 \
    --gtest_filter='LoopbackServerTest.*:BrowserSignInTest.ARefusedPostIsIgnored*:BrowserSignInTest.AzureAdRedeems*:BrowserSignInTest.UnopenableUrls*'
  discard_build build/tsan
fi

# The protocol message parser, the interval literal parser, the driver's text parsers, the cloud
# runtime's text readers and the sign-in code's readers of identity-provider answers under
# libFuzzer (build/fuzz), each for a bounded time (KADRO_FUZZ_SECONDS, default 60). One input that
# takes longer than 10 s fails the run as a hang (libFuzzer's own bound, 20 minutes, would outlast
# the run): inputs take milliseconds, so such an input is a slow path to mend.
fuzz() { # fuzz <name> <program> [libFuzzer options and seed folders...]
  local name=$1 program=$2
  shift 2
  mkdir -p "build/fuzz/corpus/$name"
  "$program" -max_total_time="${KADRO_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/$name-" "build/fuzz/corpus/$name" "$@" 2>&1 | tail -n 15
  echo "fuzz $name: no crash in ${KADRO_FUZZ_SECONDS:-60} s"
}
# Each fuzzer is one process on one core: as many run at once as there are jobs, each for its whole
# time, and their output follows in order.
fuzz_pids=()
fuzz_names=()
fuzz_failed=0
fuzz_flush() {
  local i
  for i in "${!fuzz_pids[@]}"; do
    wait "${fuzz_pids[$i]}" || fuzz_failed=1
    cat "build/fuzz/${fuzz_names[$i]}.out"
  done
  fuzz_pids=()
  fuzz_names=()
}
fuzz_start() { # fuzz_start <name> <program> [...]: fuzz, behind the script
  fuzz "$@" >"build/fuzz/$1.out" 2>&1 &
  fuzz_pids+=("$!")
  fuzz_names+=("$1")
  [ "${#fuzz_pids[@]}" -lt "$jobs" ] || fuzz_flush
}
fuzz_start protocol_messages build/fuzz/tests/ProtocolClient/fuzz/fuzz_protocol_messages
fuzz_start interval_parser build/fuzz/tests/Support/IntervalParser/fuzz/fuzz_interval_parser \
  -dict=tests/Support/IntervalParser/fuzz/interval.dict tests/Support/IntervalParser/fuzz/seeds
fuzz_start driver_text build/fuzz/tests/RuvadirERIDIZE/DataEngine/fuzz/fuzz_driver_text \
  tests/RuvadirERIDIZE/DataEngine/fuzz/seeds
fuzz_start cloud_text build/fuzz/tests/CloudClient/fuzz/fuzz_cloud_text tests/CloudClient/fuzz/seeds
fuzz_start idp_pages build/fuzz/tests/DriverIamSupport/fuzz/fuzz_idp_pages tests/DriverIamSupport/fuzz/seeds
fuzz_flush
if [ "$fuzz_failed" -ne 0 ]; then
  echo "fuzz: a fuzzer stopped on a crash, a leak or a hang (its output above)" >&2
  exit 1
fi
