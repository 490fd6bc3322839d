# Sourced by the scripts that build: the options they share. Each script defines usage() first.

# take_common_option SCRIPT ARGS...: reads -h/--help, -j/--jobs N or --jobs=N at the head of ARGS
# into $jobs; sets $taken to how many arguments it read (0 when the first is none of them).
take_common_option() {
  local script=$1
  shift
  taken=0
  case $1 in
    -h | --help) usage; exit 0 ;;
    -j | --jobs)
      [ $# -ge 2 ] || { echo "$script: $1 needs a number of jobs" >&2; exit 2; }
      jobs=$2; taken=2 ;;
    --jobs=*) jobs=${1#--jobs=}; taken=1 ;;
  esac
}

# check_jobs SCRIPT: $jobs must be a whole number from 1.
check_jobs() {
  case $jobs in
    '' | *[!0-9]* | 0*) echo "$1: the number of jobs must be a whole number from 1, not \"$jobs\"" >&2; exit 2 ;;
  esac
}
