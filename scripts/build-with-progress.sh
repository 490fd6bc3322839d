#!/usr/bin/env bash
# Runs a build command with its whole output kept in a log file, printing only its progress: a
# line at each tenth of Ninja's steps, with the time so far. A failed build prints the log's last
# lines and its exit status is the build's.
#
#   build-with-progress.sh LOG COMMAND [ARGUMENT...]
set -uo pipefail
case ${1:-} in
  -h | --help) echo "usage: build-with-progress.sh LOG COMMAND [ARGUMENT...]: runs COMMAND, its output kept in LOG"; exit 0 ;;
esac
[ $# -ge 2 ] || { echo "usage: build-with-progress.sh LOG COMMAND [ARGUMENT...]" >&2; exit 2; }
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
