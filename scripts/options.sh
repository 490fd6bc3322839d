# Sourced first by every script here, before its "set -euo pipefail": the options the building
# scripts share, and the one shell they run in. Each script that reads the options defines usage().

# Run by sh (dash), a script would stop at "set -o pipefail" with the shell's own words
# ("Illegal option -o pipefail"): it says to use bash instead. Plain sh syntax up to here.
if [ -z "${BASH_VERSION:-}" ]; then
  echo "${0##*/}: this script needs bash, not sh; run it as: bash $0${*:+ $*}" >&2
  exit 2
fi

# take_common_option SCRIPT ARGS...: reads -h/--help, -jN, -j N, --jobs N or --jobs=N (as make
# takes them) at the head of ARGS into $jobs; sets $taken to how many arguments it read (0 when the
# first is none of them).
take_common_option() {
  local script=$1
  shift
  taken=0
  case $1 in
    -h | --help) usage; exit 0 ;;
    -j | --jobs)
      # An empty number is refused here: the scripts read an empty $jobs as none given.
      [ $# -ge 2 ] && [ -n "$2" ] || { echo "$script: $1 needs a number of jobs" >&2; exit 2; }
      jobs=$2; taken=2 ;;
    -j?*) jobs=${1#-j}; taken=1 ;;
    --jobs=) echo "$script: --jobs= needs a number of jobs" >&2; exit 2 ;;
    --jobs=*) jobs=${1#--jobs=}; taken=1 ;;
  esac
}

# check_jobs SCRIPT: $jobs must be a whole number from 1.
check_jobs() {
  case $jobs in
    '' | *[!0-9]* | 0*) echo "$1: the number of jobs must be a whole number from 1, not \"$jobs\"" >&2; exit 2 ;;
  esac
}
