#!/usr/bin/env bash
# Starts a private PostgreSQL 15 server for the tests, as a non-root user, in a
# temporary folder, and beside it a streaming hot standby of it (a read-only
# replica, made with pg_basebackup -R). Prints the environment lines to use,
# e.g.
#   eval "$(scripts/start-postgres.sh)"
# Settings: NORVA_PG_PORT (default 54329), NORVA_PG_DIR (default /tmp/norva-pg),
# NORVA_PG_STANDBY_PORT (default the server's port + 1), NORVA_PG_STANDBY=0 to
# start no standby.
set -euo pipefail
PORT="${NORVA_PG_PORT:-54329}"
DIR="${NORVA_PG_DIR:-/tmp/norva-pg}"
BIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -x "$BIN/initdb" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }
RUNAS=()
OWNER="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
  OWNER=norvapg
  id "$OWNER" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$OWNER"
  RUNAS=(runuser -u "$OWNER" --)
fi
mkdir -p "$DIR"
chown "$OWNER" "$DIR" 2>/dev/null || true
if [ ! -f "$DIR/data/PG_VERSION" ]; then
  "${RUNAS[@]}" "$BIN/initdb" -D "$DIR/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$DIR/initdb.log" 2>&1
fi
# Settings of both servers. The primary streams its WAL to the standby
# (wal_level replica, wal senders); the standby answers reads while it
# replays and lets a running report finish before replaying what conflicts
# with it.
COMMON="-c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 -c shared_buffers=256MB -c work_mem=64MB"
if ! "${RUNAS[@]}" "$BIN/pg_ctl" -D "$DIR/data" status >/dev/null 2>&1; then
  "${RUNAS[@]}" "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w \
    -o "-p $PORT -k $DIR $COMMON -c wal_level=replica -c max_wal_senders=10" start >/dev/null
fi
ready() {
  for _ in $(seq 1 100); do
    psql -h 127.0.0.1 -p "$1" -U postgres -d postgres -Atqc "select 1" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
ready "$PORT"
echo "export NORVA_TEST_PG_URI=postgresql://postgres@127.0.0.1:$PORT/postgres"

[ "${NORVA_PG_STANDBY:-1}" = "0" ] && exit 0
SPORT="${NORVA_PG_STANDBY_PORT:-$((PORT + 1))}"
SDIR="$DIR/standby"
start_standby() {
  "${RUNAS[@]}" "$BIN/pg_ctl" -D "$SDIR" -l "$DIR/standby.log" -w \
    -o "-p $SPORT -k $DIR $COMMON -c hot_standby=on -c hot_standby_feedback=on -c max_standby_streaming_delay=-1 -c max_standby_archive_delay=-1" \
    start >/dev/null
}
# A copy of the primary, recreated when it belongs to another primary (an
# initdb since) or cannot start.
same_system() {
  local a b
  a="$("$BIN/pg_controldata" "$DIR/data" 2>/dev/null | sed -n 's/^Database system identifier: *//p')"
  b="$("$BIN/pg_controldata" "$SDIR" 2>/dev/null | sed -n 's/^Database system identifier: *//p')"
  [ -n "$a" ] && [ "$a" = "$b" ]
}
if ! "${RUNAS[@]}" "$BIN/pg_ctl" -D "$SDIR" status >/dev/null 2>&1; then
  if [ ! -f "$SDIR/PG_VERSION" ] || ! same_system || ! start_standby; then
    "${RUNAS[@]}" "$BIN/pg_ctl" -D "$SDIR" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$SDIR"
    "${RUNAS[@]}" "$BIN/pg_basebackup" -h 127.0.0.1 -p "$PORT" -U postgres -D "$SDIR" -R \
      -X stream -c fast >"$DIR/basebackup.log" 2>&1
    start_standby
  fi
fi
ready "$SPORT"
echo "export NORVA_TEST_PG_STANDBY_URI=postgresql://postgres@127.0.0.1:$SPORT/postgres"
