#!/usr/bin/env bash
# Installs everything the build, the demo and the tests need on Debian 12.
# Idempotent: when every package is already there it touches nothing.
. "$(dirname "$0")/options.sh"
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git python3 openssl
  bison flex clang clang-format libclang-rt-14-dev lld
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libicu-dev libssl-dev libcurl4-openssl-dev libexpat1-dev libtinyxml2-dev
  libcjson-dev zlib1g-dev libkrb5-dev
  unixodbc unixodbc-dev odbcinst libiodbc2 iodbc
  postgresql-15
  krb5-kdc krb5-admin-server krb5-user
  tinyproxy-bin
  python3-pyodbc python3-pandas libdbd-odbc-perl
  valgrind
  chromium
)

case ${1:-} in
  "") ;;
  -h | --help)
    echo "usage: bash scripts/install-deps.sh"
    echo
    echo "Installs with apt-get (as root, or through sudo) the Debian 12 packages of these that are missing:"
    printf '%s\n' "${packages[*]}" | fold -s -w 96 | sed 's/^/  /'
    echo "With every one installed it does nothing."
    exit 0 ;;
  *) echo "install-deps.sh: unknown option \"$1\"; it takes none (--help says what it does)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
