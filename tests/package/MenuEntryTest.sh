#!/usr/bin/env bash
# The menu entry: valid by the desktop entry rules, named in Chinese and in
# English, starting the window's program, with an icon of that name that is a
# well-formed square SVG.
#   MenuEntryTest.sh PACKAGING_FOLDER WINDOW_PROGRAM_NAME
set -uo pipefail
packaging=$1
window=$2
entry=$packaging/wx7140d-bench.desktop

failures=0
check() { # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what" >&2
    failures=$((failures + 1))
  fi
}
key() { sed -n "s/^$1=//p" "$entry"; }

check "desktop-file-validate finds nothing" bash -c '[ -z "$(desktop-file-validate "$1" 2>&1)" ]' _ "$entry"
check "the name is Chinese" grep -qP '^Name=.*\p{Han}' "$entry"
check "with an English one" grep -qP '^Name\[en\]=[\x20-\x7e]+$' "$entry"
check "it starts the window" test "$(key Exec)" = "$window"
check "a development or engineering tool" bash -c '[[ ";$1" == *";Development;"* ]]' _ "$(key Categories)"
icon=$packaging/$(key Icon).svg
check "its icon is there: $(key Icon).svg" test -f "$icon"
check "the icon is a well-formed square SVG" python3 - "$icon" <<'PYTHON'
import sys
import xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
assert root.tag == "{http://www.w3.org/2000/svg}svg", root.tag
x, y, width, height = map(float, root.get("viewBox").split())
assert width == height and width > 0, root.get("viewBox")
PYTHON

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
