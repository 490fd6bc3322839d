#!/usr/bin/env bash
# Installs everything the build, the demo and the tests need on Debian 12.
# Idempotent: when every package is already there it touches nothing.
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
  python3-pyodbc libdbd-odbc-perl
  valgrind
  chromium
)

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
