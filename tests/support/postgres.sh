# Sourced by the stages that need a PostgreSQL server (bash, after tests/stage.sh). pg_start
# makes a throwaway cluster: initdb into a new temporary directory owned by an unprivileged user
# (the server refuses to run as root), listening on a Unix socket in that directory and on a free
# loopback port, nothing else; every connection authenticates with a password (SCRAM). It exports:
#   KELP_PG_URL       postgres URL of the test role's database over the Unix socket
#   KELP_PG_TCP_URL   the same over loopback TCP
#   KELP_PG_SOCKET    the socket's directory; KELP_PG_PORT the port (the socket's name too)
#   KELP_PG_USER, KELP_PG_PASSWORD, KELP_PG_DB   the test role, its password and database
# and stops the server and removes the directory when the script exits (pg_stop, on EXIT), also
# when a stage fails. Where PostgreSQL cannot be installed or started, the stage is skipped.

# The test role. Its password is a setting of the tests (KELP_PG_TEST_PASSWORD overrides the
# default); the throwaway cluster is the only place it is used.
KELP_PG_USER=kelp_test
KELP_PG_PASSWORD=${KELP_PG_TEST_PASSWORD:-kelp-test-Pa55word}
KELP_PG_DB=kelp_test

# The newest installed server's programs, or nothing.
pg_bindir() {
  local dir
  for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [[ -x $dir/initdb && -x $dir/pg_ctl ]]; then echo "$dir"; return 0; fi
  done
  return 1
}

# pg_as_owner COMMAND...: runs the command as the cluster's owner.
pg_as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

pg_stop() {
  [[ -n ${_KELP_PG_ROOT:-} ]] || return 0
  if [[ -f $_KELP_PG_ROOT/data/postmaster.pid ]]; then
    pg_as_owner "$_KELP_PG_BIN/pg_ctl" -D "$_KELP_PG_ROOT/data" -m immediate -w -t 20 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$_KELP_PG_ROOT"
  _KELP_PG_ROOT=
}

pg_start() {
  if ! pg_bindir >/dev/null; then need_debian_packages postgresql; fi
  need_debian_packages libpq-dev
  _KELP_PG_BIN=$(pg_bindir) || skip_stage "no PostgreSQL server found under /usr/lib/postgresql after installing postgresql"
  if [[ $(id -u) -eq 0 ]] && ! runuser -u nobody -- true 2>/dev/null; then
    skip_stage "running as root and cannot run the server as the unprivileged user nobody (runuser)"
  fi
  # The socket's path must stay below the 107 bytes of sun_path: a short temporary directory.
  _KELP_PG_ROOT=$(mktemp -d /tmp/kelp-pg.XXXXXX)
  trap pg_stop EXIT
  chmod 755 "$_KELP_PG_ROOT"
  mkdir "$_KELP_PG_ROOT/data" "$_KELP_PG_ROOT/run"
  printf '%s\n' "$KELP_PG_PASSWORD" >"$_KELP_PG_ROOT/pwfile"
  if [[ $(id -u) -eq 0 ]]; then chown nobody "$_KELP_PG_ROOT/data" "$_KELP_PG_ROOT/run" "$_KELP_PG_ROOT/pwfile"; fi
  KELP_PG_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  local log=$_KELP_PG_ROOT/server.log
  if ! pg_as_owner "$_KELP_PG_BIN/initdb" -D "$_KELP_PG_ROOT/data" -U "$KELP_PG_USER" --pwfile="$_KELP_PG_ROOT/pwfile" \
         --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync >"$log" 2>&1; then
    skip_stage "initdb failed: $(tail -n 1 "$log")"
  fi
  rm -f "$_KELP_PG_ROOT/pwfile"
  # Quick and small: nothing the tests need is lost when the server dies.
  if ! pg_as_owner "$_KELP_PG_BIN/pg_ctl" -D "$_KELP_PG_ROOT/data" -l "$_KELP_PG_ROOT/run/server.log" -w -t 30 \
         -o "-c listen_addresses=127.0.0.1 -p $KELP_PG_PORT -c unix_socket_directories=$_KELP_PG_ROOT/run \
             -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c shared_buffers=16MB \
             -c max_connections=60" start >>"$log" 2>&1; then
    skip_stage "the PostgreSQL server did not start: $(tail -n 1 "$_KELP_PG_ROOT/run/server.log" 2>/dev/null)"
  fi
  KELP_PG_SOCKET=$_KELP_PG_ROOT/run
  local auth="$KELP_PG_USER:$KELP_PG_PASSWORD"
  # A socket's directory is the host, percent-encoded: both libpq and tokio-postgres read it so.
  KELP_PG_URL="postgres://$auth@${KELP_PG_SOCKET//\//%2F}:$KELP_PG_PORT/$KELP_PG_DB"
  KELP_PG_TCP_URL="postgres://$auth@127.0.0.1:$KELP_PG_PORT/$KELP_PG_DB"
  export KELP_PG_URL KELP_PG_TCP_URL KELP_PG_SOCKET KELP_PG_PORT KELP_PG_USER KELP_PG_PASSWORD KELP_PG_DB
  if ! PGPASSWORD=$KELP_PG_PASSWORD "$_KELP_PG_BIN/psql" -X -q -h "$KELP_PG_SOCKET" -p "$KELP_PG_PORT" \
         -U "$KELP_PG_USER" -d postgres -c "CREATE DATABASE $KELP_PG_DB" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "cannot create the test database" >&2
    return 1
  fi
  echo "PostgreSQL $("$_KELP_PG_BIN/postgres" --version | awk '{print $3}') on $KELP_PG_SOCKET (port $KELP_PG_PORT)"
}
