#!/usr/bin/env bash
# The bash completion of wx7140d: what it offers where a user presses Tab,
# the ports of made-up program and settings folders and of this machine, and
# that it offers exactly the commands and options the program's help lists.
#   CompletionTest.sh COMPLETION WX7140D
set -uo pipefail
completion=$1
program=$2
source "$completion"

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

# The words of a command line as bash splits them (at blanks and at '='),
# the last one being completed; the offers in $offered, one a line, sorted.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _wx7140d
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort)
}
offers() { # expected offers (blank-separated), then the words
  local expected
  expected=$(printf '%s\n' $1 | sort)
  shift
  complete_words "$@"
  [ "$offered" = "$expected" ] || { echo "  [$*] offered: $(echo $offered)" >&2; return 1; }
}

commands='read watch coefficient address scan send verify listen'
common='--port --baud --station --format --output --append --no-header --timeout-ms --retries --function --verbose --help --version'
check "a command from its start" offers scan wx7140d sc
check "every command" offers "$commands" wx7140d ''
check "an option" offers --port wx7140d --po
check "the baud rates" offers '4800 9600 14400 19200' wx7140d --baud ''
check "a rate after --baud=" offers '14400 19200' wx7140d --baud = 1
check "the rates right after --baud=" offers '4800 9600 14400 19200' wx7140d --baud =
check "a format" offers json wx7140d --format j
check "the function codes" offers '3 4' wx7140d --function ''
check "an option's value is not the command" offers read wx7140d --port COM4 re
check "nor a value after '='" offers read wx7140d --station = 3 r
check "no second command" offers '' wx7140d read ''
check "numbers are not guessed" offers '' wx7140d --station ''
check "a command's own option" offers --registers wx7140d read --reg
check "only after its command" offers '' wx7140d scan --reg
check "the options before any command" offers "$common" wx7140d --
check "scan's options" offers "$common --from --to --all-rates" wx7140d scan --
check "listen's options" offers "$common --duration" wx7140d listen --
check "watch's options" offers "$common --registers --interval-ms --count --duration" wx7140d watch --
check "every option after a dash" offers "-v -h $common" wx7140d -
check "verify's options" offers "$common --serial --operator --points --one-way --tolerance --samples --settle-ms --settle-deg --interval-ms --record-dir --turntable-cmd" wx7140d verify --

# COMn links beside the program and in the settings folder, never other files.
mkdir -p "$scratch/run" "$scratch/home/.config/wx7140d" "$scratch/xdg/wx7140d"
ln -s /dev/null "$scratch/run/COM3"
ln -s "$scratch/gone" "$scratch/run/COM12"
touch "$scratch/run/comm.set" "$scratch/home/.config/wx7140d/comm.set"
ln -s /dev/null "$scratch/home/.config/wx7140d/COM7"
ln -s /dev/null "$scratch/xdg/wx7140d/COM9"
ports_offered() { # XDG_CONFIG_HOME, then the program as typed
  HOME=$scratch/home XDG_CONFIG_HOME=$1 complete_words "$2" --port COM
}
HOME=$scratch/home XDG_CONFIG_HOME='' complete_words "$scratch/run/wx7140d" --port COM
check "ports: beside the program and in ~/.config/wx7140d, a dangling link too" \
  test "$(echo $offered)" = "COM12 COM3 COM7"
HOME=$scratch/home XDG_CONFIG_HOME=$scratch/xdg complete_words "$scratch/run/wx7140d" --port COM
check "ports: in \$XDG_CONFIG_HOME/wx7140d when it is set" test "$(echo $offered)" = "COM12 COM3 COM9"
HOME=$scratch/home XDG_CONFIG_HOME=relative complete_words "$scratch/run/wx7140d" --port COM
check "ports: a relative \$XDG_CONFIG_HOME is ignored" test "$(echo $offered)" = "COM12 COM3 COM7"
mkdir -p "$scratch/bin"
ln -s "$(readlink -f "$program")" "$scratch/bin/wx7140d"
ln -s /dev/null "$scratch/bin/COM5"
PATH=$scratch/bin:$PATH HOME=$scratch/home XDG_CONFIG_HOME='' complete_words wx7140d --port COM
check "ports: beside the wx7140d found on PATH" test "$(echo $offered)" = "COM5 COM7"
check "verify's record folder: folders only" offers "$scratch/run" wx7140d verify --record-dir "$scratch/r"

# This machine's serial devices: all of those the patterns name, nothing else.
devices=$(compgen -G '/dev/serial/by-id/*'; compgen -G '/dev/ttyUSB*'; compgen -G '/dev/ttyACM*'
  compgen -G '/dev/ttyS*')
HOME=$scratch/home complete_words "$scratch/run/wx7140d" --port /dev/
check "ports: the machine's by-id, ttyUSB, ttyACM and ttyS devices" \
  test "$offered" = "$(printf '%s\n' $devices | sed '/^$/d' | sort)"
HOME=$scratch/home complete_words "$scratch/run/wx7140d" --port = /dev/tty
check "ports: after --port=, no virtual console" bash -c '! grep -qE "^/dev/tty[0-9]*$" <<<"$1"' _ "$offered"

# Exactly what the help lists: a new command or option needs its completion.
# The common options are the first column of the help's list of them; a
# command's own are those of its usage lines.
names() { grep -oE -- '(^|[^a-z])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u; }
top_help=$("$program" --help)
common_documented=$(sed -n '/^各命令通用的选项：/,/^$/p' <<<"$top_help" | grep -E '^  -' |
  sed -E 's/^  ([^ ]+( [^ ]+)*)  .*$/\1/' | names)
listed_commands=$(sed -n '/^命令：/,/^$/p' <<<"$top_help" | awk 'NR > 1 && /^  [a-z]/ { print $1 }' | sort)
check "the help's common options are found" test -n "$common_documented"
check "the help's commands are completed" \
  test "$listed_commands" = "$(printf '%s\n' $_wx7140d_commands | sort)"
for command in $listed_commands; do
  usage=$("$program" "$command" --help | sed -n '/^用法：/,/^$/p')
  documented=$( (echo "$common_documented"; names <<<"$usage") | sort -u)
  complete_words wx7140d "$command" -
  if ! check "$command: the options of its help are completed, and only those" \
    test "$offered" = "$documented"; then
    diff <(echo "$documented") <(echo "$offered") | sed 's/^/  /' >&2
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
