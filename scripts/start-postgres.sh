#!/usr/bin/env bash
# Starts a private PostgreSQL 15 server for the tests, as a non-root user, in a
# temporary folder. Prints the environment line to use, e.g.
#   eval "$(scripts/start-postgres.sh)"
# Settings: NORVA_PG_PORT (default 54329), NORVA_PG_DIR (default /tmp/norva-pg).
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
if ! "${RUNAS[@]}" "$BIN/pg_ctl" -D "$DIR/data" status >/dev/null 2>&1; then
  "${RUNAS[@]}" "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w \
    -o "-p $PORT -k $DIR -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 -c shared_buffers=256MB -c work_mem=64MB" start >/dev/null
fi
for _ in $(seq 1 50); do
  psql -h 127.0.0.1 -p "$PORT" -U postgres -d postgres -Atqc "select 1" >/dev/null 2>&1 && break
  sleep 0.2
done
echo "export NORVA_TEST_PG_URI=postgresql://postgres@127.0.0.1:$PORT/postgres"
