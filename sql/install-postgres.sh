#!/usr/bin/env bash
# Installs the schemas, tables and server objects into a PostgreSQL database.
#   sql/install-postgres.sh postgresql://user@host:port/database
# Give the password through PGPASSWORD or ~/.pgpass rather than in the URI:
# the URI is visible in the process list. Each file runs in one transaction
# and stops at the first error.
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 postgresql://user@host:port/database" >&2
    exit 2
fi
DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/postgres" && pwd)"
export PGOPTIONS="${PGOPTIONS:-} -c client_min_messages=warning"
for f in 00_compat.sql 10_schemas.sql 20_tables.sql 30_session.sql 40_routines.sql; do
    psql -X -q -v ON_ERROR_STOP=1 --single-transaction -d "$1" -f "$DIR/$f"
done
# The mark of a complete database, once every file has run.
psql -X -q -v ON_ERROR_STOP=1 -d "$1" -c "insert into norva.banco_completo (data_conclusao)
  select localtimestamp(0) where not exists (select 1 from norva.banco_completo)"
