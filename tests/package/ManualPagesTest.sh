#!/usr/bin/env bash
# The manual pages as man shows them: each renders without a warning at the
# width of a terminal and of a narrow one, carries the project's version and
# the usual sections, and the pages of the programs document every command and
# option the programs' help lists.
#   ManualPagesTest.sh MAN_FOLDER VERSION WX7140D WX7140D_SIM WX7140D_TURNTABLE
set -uo pipefail
pages=$1
version=$2
program=$3
simulator=$4
turntable=$5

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

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

render() { # page, width: the text in $scratch/page.txt, groff's warnings in $scratch/page.err
  LANG=C.UTF-8 MANWIDTH=$2 man --warnings -E UTF-8 -l "$pages/$1.1.gz" 2>"$scratch/$1.err" |
    col -b >"$scratch/$1.txt"
}
names() { grep -oE -- '(^|[^a-z])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u; }
documents() { # page, then the names it must hold
  local page=$1 name missing=()
  shift
  for name in "$@"; do
    grep -qE -- "(^|[^a-z-])$name([^a-z-]|$)" "$scratch/$page.txt" || missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] || { echo "  $page(1) lacks: ${missing[*]}" >&2; return 1; }
}

# The three main programs' pages name each other; the helpers' pages name
# the command line.
for page in wx7140d wx7140d-bench wx7140d-sim wx7140d-certificate wx7140d-turntable; do
  for width in 80 60; do
    render "$page" "$width"
    check "$page(1) at $width columns: no warning" test ! -s "$scratch/$page.err"
    [ -s "$scratch/$page.err" ] && sed 's/^/  /' "$scratch/$page.err" >&2
  done
  for section in NAME SYNOPSIS DESCRIPTION 'SEE ALSO'; do
    check "$page(1) has $section" grep -qx "$section" "$scratch/$page.txt"
  done
  check "$page(1) carries version $version" grep -qE "^wx7140d $version[[:space:]]" "$scratch/$page.txt"
  case $page in
  wx7140d | wx7140d-bench | wx7140d-sim)
    check "$page(1) names the other two" documents "$page" \
      $(printf '%s(1)\n' wx7140d wx7140d-bench wx7140d-sim | grep -vx "$page(1)" | sed 's/[()]/\\&/g') ;;
  *) check "$page(1) names wx7140d(1)" documents "$page" 'wx7140d\(1\)' ;;
  esac
done
check "wx7140d(1) names the helpers" documents wx7140d 'wx7140d-certificate\(1\)' 'wx7140d-turntable\(1\)'

# Every command and option the command line's help lists, its examples'
# included, and every option of the simulator's list of them.
help=$("$program" --help)
commands=$(sed -n '/^命令：/,/^$/p' <<<"$help" | awk 'NR > 1 && /^  [a-z]/ { print $1 }')
check "the command line's help lists its commands" test -n "$commands"
options=$( (names <<<"$help"; for command in $commands; do "$program" "$command" --help | names; done) |
  sort -u)
# Each command an entry of its own under COMMANDS.
entries() { # page: the first words of the entries of its COMMANDS section
  sed -n '/^COMMANDS$/,/^[A-Z]/p' "$scratch/$1.txt" | sed -nE 's/^       ([a-z][a-z-]*)( .*)?$/\1/p'
}
for command in $commands; do
  check "wx7140d(1) has an entry for $command" grep -qx "$command" <(entries wx7140d)
done
check "wx7140d(1) documents every option" documents wx7140d $options
# Every option of the simulator's help, in whichever of its sections.
sim_options=$("$simulator" --help | grep -E '^  -' | sed -E 's/^  ([^ ]+( [^ ]+)*)  .*$/\1/' | names)
check "the simulator's help lists its options" test -n "$sim_options"
check "wx7140d-sim(1) documents every option" documents wx7140d-sim $sim_options
vane_options=$("$simulator" --help | sed -n '/^A vane you can turn/,/^$/p' | grep -E '^  --' |
  sed -E 's/^  ([^ ]+).*$/\1/' | names)
check "the simulator's help lists its vane's options" test -n "$vane_options"
check "wx7140d-sim(1) documents the vane's options" documents wx7140d-sim $vane_options
turntable_options=$("$turntable" --help | sed -n '/^Usage:/p' | names)
check "the turntable's usage names its options" test -n "$turntable_options"
check "wx7140d-turntable(1) documents them" documents wx7140d-turntable $turntable_options

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
