#!/usr/bin/env bash
# A throwaway MIT Kerberos KDC on 127.0.0.1 for the GSS-API tests.
#
#   krb5kdc.sh start DIR OWNER_PID   create DIR (must not exist), a realm, a service and a user
#                                    principal, their keytabs, start the KDC on a free loopback
#                                    port, get the user's ticket; print KEY=VALUE lines
#   krb5kdc.sh stop DIR              stop the KDC of DIR and remove DIR
#
# Exit status 77: the KDC programs are not installed (the caller skips).
# A watchdog stops the KDC and removes DIR when OWNER_PID ends, so a crashed test leaves
# nothing running. Nothing here looks anything up in DNS or leaves loopback.
set -euo pipefail

die() { echo "krb5kdc: $*" >&2; exit 1; }

REALM=KADRO.TEST
SERVICE=kadro/localhost
USER_PRINCIPAL=alice

find_prog() {
  local p
  for p in "/usr/sbin/$1" "/usr/bin/$1" "$(command -v "$1" 2>/dev/null || true)"; do
    [ -n "$p" ] && [ -x "$p" ] && { echo "$p"; return 0; }
  done
  return 1
}

# A loopback port that nothing uses for TCP or UDP right now (the KDC start is retried
# should another process take it in between).
free_port() {
  local port hex
  while :; do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    hex=$(printf ':%04X ' "$port")
    if ! cat /proc/net/tcp /proc/net/tcp6 /proc/net/udp /proc/net/udp6 2>/dev/null | awk '{print $2}' | grep -q -- "${hex% }$"; then
      echo "$port"
      return
    fi
  done
}

write_conf() {
  local dir=$1 port=$2
  cat > "$dir/krb5.conf" <<CONF
[libdefaults]
    default_realm = $REALM
    dns_lookup_kdc = false
    dns_lookup_realm = false
    dns_fallback = false
    rdns = false
    dns_canonicalize_hostname = false
    udp_preference_limit = 1
    max_retries = 1
    kdc_timeout = 2000
[realms]
    $REALM = {
        kdc = 127.0.0.1:$port
    }
[domain_realm]
    localhost = $REALM
CONF

  cat > "$dir/kdc.conf" <<CONF
[kdcdefaults]
    kdc_listen = 127.0.0.1:$port
    kdc_tcp_listen = 127.0.0.1:$port
[realms]
    $REALM = {
        database_name = $dir/principal
        key_stash_file = $dir/stash
        acl_file = $dir/kadm5.acl
        kdc_listen = 127.0.0.1:$port
        kdc_tcp_listen = 127.0.0.1:$port
        max_life = 1h
        supported_enctypes = aes256-cts-hmac-sha1-96:normal aes128-cts-hmac-sha1-96:normal
    }
[logging]
    kdc = FILE:$dir/kdc.log
CONF
}

# Running and not a zombie (the container's init may reap late).
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null || true)
  [ -n "$state" ] && [ "${state:0:1}" != Z ]
}

stop_dir() {
  local dir=$1 pid
  if [ -f "$dir/kdc.pid" ]; then
    pid=$(cat "$dir/kdc.pid" 2>/dev/null || true)
    if [ -n "$pid" ] && alive "$pid"; then
      # A throwaway KDC has nothing to save; it is slow to leave on SIGTERM.
      kill -TERM "$pid" 2>/dev/null || true
      for _ in 1 2 3 4 5; do alive "$pid" || break; sleep 0.05; done
      kill -KILL "$pid" 2>/dev/null || true
      for _ in $(seq 1 40); do alive "$pid" || break; sleep 0.05; done
    fi
  fi
  rm -rf "$dir"
}

cmd_start() {
  local dir=$1 owner=$2
  local kdc kdb kadmin kinit
  kdc=$(find_prog krb5kdc) || { echo "krb5kdc: krb5kdc not found (install krb5-kdc)" >&2; exit 77; }
  kdb=$(find_prog kdb5_util) || { echo "krb5kdc: kdb5_util not found (install krb5-kdc)" >&2; exit 77; }
  kadmin=$(find_prog kadmin.local) || { echo "krb5kdc: kadmin.local not found (install krb5-admin-server)" >&2; exit 77; }
  kinit=$(find_prog kinit) || { echo "krb5kdc: kinit not found (install krb5-user)" >&2; exit 77; }

  [ -e "$dir" ] && die "$dir already exists"
  mkdir -m 0700 -p "$dir"
  trap 'stop_dir "$dir"' ERR

  local port
  port=$(free_port)
  write_conf "$dir" "$port"
  : > "$dir/kadm5.acl"

  export KRB5_CONFIG="$dir/krb5.conf" KRB5_KDC_PROFILE="$dir/kdc.conf"
  local master
  master=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
  "$kdb" -r "$REALM" create -s -P "$master" >"$dir/setup.log" 2>&1 || { cat "$dir/setup.log" >&2; die "kdb5_util create failed"; }
  printf '%s\n' \
    "addprinc -randkey $SERVICE" \
    "addprinc -randkey $USER_PRINCIPAL" \
    "ktadd -k $dir/service.keytab $SERVICE" \
    "ktadd -k $dir/user.keytab $USER_PRINCIPAL" \
    | "$kadmin" -r "$REALM" >>"$dir/setup.log" 2>&1 || { cat "$dir/setup.log" >&2; die "kadmin.local failed"; }

  # Daemonises once its sockets are bound, so the port is ready when it returns.
  local tries=0
  until "$kdc" -r "$REALM" -P "$dir/kdc.pid" </dev/null >>"$dir/setup.log" 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 5 ] || { cat "$dir/setup.log" >&2; die "krb5kdc failed"; }
    port=$(free_port)
    write_conf "$dir" "$port"
  done
  for _ in $(seq 1 100); do [ -s "$dir/kdc.pid" ] && break; sleep 0.02; done
  local pid
  pid=$(cat "$dir/kdc.pid")

  # Watchdog: the KDC never outlives the test that started it.
  (
    while alive "$owner" && alive "$pid"; do sleep 0.5; done
    stop_dir "$dir"
  ) </dev/null >/dev/null 2>&1 &
  disown

  KRB5CCNAME="FILE:$dir/ccache" "$kinit" -k -t "$dir/user.keytab" "$USER_PRINCIPAL@$REALM" >>"$dir/setup.log" 2>&1 \
    || { cat "$dir/setup.log" "$dir/kdc.log" >&2 2>/dev/null; die "kinit failed"; }
  mkdir -m 0700 "$dir/rcache"

  trap - ERR
  echo "KRB5_CONFIG=$dir/krb5.conf"
  echo "KRB5_KDC_PROFILE=$dir/kdc.conf"
  echo "KRB5_KTNAME=FILE:$dir/service.keytab"
  echo "KRB5CCNAME=FILE:$dir/ccache"
  echo "KRB5RCACHEDIR=$dir/rcache"
  echo "KADRO_KRB_REALM=$REALM"
  echo "KADRO_KRB_SERVICE=$SERVICE@$REALM"
  echo "KADRO_KRB_USER=$USER_PRINCIPAL@$REALM"
  echo "KADRO_KRB_PORT=$port"
  echo "KADRO_KRB_PID=$pid"
}

case "${1:-}" in
  start) [ $# -eq 3 ] || die "usage: $0 start DIR OWNER_PID"; cmd_start "$2" "$3" ;;
  stop) [ $# -eq 2 ] || die "usage: $0 stop DIR"; stop_dir "$2" ;;
  *) die "usage: $0 start DIR OWNER_PID | stop DIR" ;;
esac
