#!/bin/sh
# Times the SQL rewriting (norva-sqlrewrite) on DECODEs nested in their
# subject, at growing depth, and on 100,000 "(": the output size and the time
# grow with the input, and the deep nesting is refused with exit 1.
#   bench/rewrite.sh [BUILD_DIR]   (default build/release)
set -eu
build=${1:-build/release}
tool="$build/tools/norva-sqlrewrite"
[ -x "$tool" ] || { echo "build norva-sqlrewrite first: cmake --build $build --target norva-sqlrewrite" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for depth in 8 10 20 40 80 160 250; do
    python3 - "$depth" > "$tmp/in.sql" <<'PY'
import sys
e = "a"
for _ in range(int(sys.argv[1])):
    e = "DECODE(" + e + "".join(",%d,%d" % (p, p + 1) for p in range(4)) + ",9)"
print("select " + e + " from t")
PY
    /usr/bin/time -f "%e s %M KB" -o "$tmp/time" "$tool" postgres < "$tmp/in.sql" > "$tmp/out.sql"
    printf 'depth %3d: %6d bytes in, %7d bytes out, %s\n' "$depth" "$(wc -c < "$tmp/in.sql")" \
        "$(wc -c < "$tmp/out.sql")" "$(cat "$tmp/time")"
done
python3 -c 'print("SELECT " + "(" * 100000)' > "$tmp/in.sql"
if /usr/bin/time -f "%e s %M KB" -o "$tmp/time" "$tool" sqlite < "$tmp/in.sql" > /dev/null 2> "$tmp/err"; then
    echo "100000 '(': accepted (unexpected)"
else
    echo "100000 '(': refused ($(head -1 "$tmp/err")), $(cat "$tmp/time")"
fi
