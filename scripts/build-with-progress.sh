#!/usr/bin/env bash
# Runs a build command with its whole output kept in a log file, printing only its progress: a
# line at each tenth of Ninja's steps, with the time so far. A failed build prints the log's last
# lines and its exit status is the build's.
#
#   build-with-progress.sh LOG COMMAND [ARGUMENT...]
. "$(dirname "$0")/options.sh"
set -uo pipefail
usage="usage: build-with-progress.sh LOG COMMAND [ARGUMENT...]"
case ${1:-} in
  -h | --help) echo "$usage: runs COMMAND, its output kept in LOG"; exit 0 ;;
  # An option read as the log's name would make a file named after it.
  -j | --jobs | --jobs=*)
    echo "build-with-progress.sh: takes no ${1%%=*}: give the number of jobs to the build command (cmake --build ... -j N)" >&2
    echo "$usage" >&2
    exit 2 ;;
  -*) echo "build-with-progress.sh: unknown option \"$1\"; the first argument is the log file" >&2; echo "$usage" >&2; exit 2 ;;
esac
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
log=$1
shift
mkdir -p "$(dirname "$log")"
: >"$log"
echo "   full build output: $log"
SECONDS=0
next=0
"$@" 2>&1 | while IFS= read -r line; do
  printf '%s\n' "$line" >>"$log"
  # Ninja's status: "[done/total] what".
  if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
    done_steps=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    # "[0/N]" lines come from Ninja's own checks before the build proper.
    [ "$done_steps" -gt 0 ] || continue
    percent=$((done_steps * 100 / total))
    if [ "$percent" -ge "$next" ]; then
      printf '   %3d%%  %d of %d steps, %d min %02d s\n' "$percent" "$done_steps" "$total" $((SECONDS / 60)) \
        $((SECONDS % 60))
      next=$((percent / 10 * 10 + 10))
    fi
  fi
done
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "   the build failed (exit $status); its last lines ($log has them all):" >&2
  tail -n 40 "$log" | sed 's/^/   | /' >&2
  exit "$status"
fi
echo "   built in $((SECONDS / 60)) min $((SECONDS % 60)) s"
