#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a temporary
# root (dpkg-deb -x) and runs the unpacked programs with a clean environment:
# a demo plant, the report (equal to the build folder's), the host with the
# module found in its installed folder, and the SQL installer on the test
# server. Also checks the package's name, dependencies and layout.
#   package_test.sh BUILD_DIR BUILT_NORVA_RELATORIO
set -euo pipefail
build="$1"
built_batch="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*"
  echo "0 passed, 1 failed"
  exit 1
}

# gzip rather than the release's xz: the same package, built faster.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack"; }
deb="$(ls "$tmp"/out/*.deb)"
[[ "$(basename "$deb")" =~ ^norva-rastreabilidade_[0-9][0-9.]*_amd64\.deb$ ]] ||
  fail "package name $(basename "$deb")"

# Dependencies from the binaries: Qt and the PostgreSQL client library, never
# the server.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libpq5 libqt6core6 libqt6widgets6 libsqlite3-0 qt6-qpa-plugins; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
if grep -Eq '(^|[ ,])postgresql(-[0-9]+)?([ ,(]|$)' <<<"$depends"; then
  fail "Depends names the PostgreSQL server: $depends"
fi

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
module="$(ls "$root"/usr/lib/*/norva-rastreabilidade/libnorva_rastreabilidade.so)" ||
  fail "no module library under /usr/lib/<multiarch>/norva-rastreabilidade"
for f in usr/bin/norva-host usr/bin/norva-relatorio usr/bin/norva-demo-gen \
  usr/bin/norva-sqlrewrite usr/share/norva-rastreabilidade/sql/install-postgres.sh \
  usr/share/norva-rastreabilidade/sql/postgres/30_session.sql \
  usr/share/doc/norva-rastreabilidade/copyright \
  usr/share/doc/norva-rastreabilidade/changelog.gz \
  usr/share/doc/norva-rastreabilidade/README.md \
  usr/share/doc/norva-rastreabilidade/docs/data-access.md; do
  [ -e "$root/$f" ] || fail "missing /$f"
done
for program in "$root"/usr/bin/*; do
  [ -s "$root/usr/share/man/man1/$(basename "$program").1.gz" ] ||
    fail "no manual page for $(basename "$program")"
done
[ -z "$(find "$root" -name '*.so' ! -path "$(dirname "$module")/*")" ] ||
  fail "a library outside the module folder"

# The unpacked programs with no variable pointing anywhere.
clean=(env -i PATH=/usr/bin:/bin HOME="$tmp" QT_QPA_PLATFORM=offscreen
  "ASAN_OPTIONS=${ASAN_OPTIONS:-}" "UBSAN_OPTIONS=${UBSAN_OPTIONS:-}")
"${clean[@]}" "$root/usr/bin/norva-demo-gen" --boxes 400 --seed 3 --end 2026-06-30 \
  "$tmp/plant" >"$tmp/gen.log" 2>&1 || { cat "$tmp/gen.log"; fail "norva-demo-gen"; }
args=(--db "$tmp/plant" --from 01/01/2026 --to 2026-06-30 --base-date 2026-06-30 --quiet)
"${clean[@]}" "$root/usr/bin/norva-relatorio" "${args[@]}" --csv "$tmp/unpacked.csv" ||
  fail "unpacked norva-relatorio"
"$built_batch" "${args[@]}" --csv "$tmp/built.csv" || fail "built norva-relatorio"
[ "$(wc -l <"$tmp/built.csv")" -gt 1 ] || fail "the report has no rows"
cmp "$tmp/unpacked.csv" "$tmp/built.csv" || fail "the unpacked report differs from the build's"

# The host finds the module in its installed folder, not beside itself.
"${clean[@]}" "$root/usr/bin/norva-host" --db "$tmp/plant" --pdf "$tmp/report.pdf" \
  >"$tmp/host.log" 2>&1 || { cat "$tmp/host.log"; fail "unpacked norva-host"; }
pdftotext "$tmp/report.pdf" - | grep -q "Rastreabilidade" || fail "the host printed no report"

# The SQL installer from its installed folder, on a fresh database.
if [ -n "${NORVA_TEST_PG_URI:-}" ]; then
  name="norva_pkg_$$_$RANDOM"
  psql -X -q -d "$NORVA_TEST_PG_URI" -c "create database $name" || fail "create database"
  uri="${NORVA_TEST_PG_URI%/*}/$name"
  ok=0
  "${clean[@]}" "$root/usr/share/norva-rastreabilidade/sql/install-postgres.sh" "$uri" \
    >"$tmp/sql.log" 2>&1 &&
    [ "$(psql -X -Atq -d "$uri" -c 'select count(*) from norva.banco_completo')" = 1 ] && ok=1
  psql -X -q -d "$NORVA_TEST_PG_URI" -c "drop database $name with (force)" || true
  [ "$ok" = 1 ] || { cat "$tmp/sql.log"; fail "install-postgres.sh"; }
fi
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KB; Depends: $depends"
echo "1 passed, 0 failed"
