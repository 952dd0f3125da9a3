#!/usr/bin/env bash
# Every program has a manual page, and the page lists the options that the
# program's --help lists, no more and no fewer.
#   manpages_test.sh MAN_DIR PROGRAM...
set -uo pipefail
man_dir="$1"
shift
failed=0
passed=0
for program in "$@"; do
  name="$(basename "$program")"
  page="$man_dir/$name.1"
  if [ ! -s "$page" ]; then
    echo "FAIL $name: no manual page $page (is scdoc installed? scripts/install-deps.sh)"
    failed=$((failed + 1))
    continue
  fi
  # The option lines of --help start with blanks and a dash.
  help="$(QT_QPA_PLATFORM=offscreen "$program" --help 2>&1)" || {
    echo "FAIL $name: --help exited with an error"
    failed=$((failed + 1))
    continue
  }
  from_help="$(printf '%s\n' "$help" | grep -E '^[[:space:]]+-' |
    grep -oE '(^|[ ,])--[a-z][a-z0-9-]*' | sed 's/^[ ,]*//' | sort -u)"
  # The page's options are the bold names that start the entries of OPTIONS.
  from_page="$(awk '/^\.SH OPTIONS/ {on = 1; next} /^\.SH / {on = 0} on' "$page" |
    grep -E '^\\fB-' | grep -oE '\\fB--[a-z][a-z0-9-]*' | sed 's/^\\fB//' | sort -u)"
  if [ -z "$from_help" ] || [ "$from_help" != "$from_page" ]; then
    echo "FAIL $name: --help and the manual page list other options"
    diff <(printf '%s\n' "$from_help") <(printf '%s\n' "$from_page") | sed 's/^/  /'
    failed=$((failed + 1))
    continue
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
    if ! grep -q "^\.SH \"*$section" "$page"; then
      echo "FAIL $name: the manual page has no $section section"
      failed=$((failed + 1))
      continue 2
    fi
  done
  passed=$((passed + 1))
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
