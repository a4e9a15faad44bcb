#!/usr/bin/env bash
# The port choice of scripts/run (scripts/lib/ports.sh) with made-up folders:
# the tool's folder, and a by-id folder of links to stand-in device files.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib/ports.sh"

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

# A fresh tool folder and by-id folder holding the named adapters, each a link
# to a device file of its own, as udev makes them.
setup() {
  rm -rf "$scratch/run" "$scratch/by-id" "$scratch/dev"
  mkdir -p "$scratch/run" "$scratch/by-id" "$scratch/dev"
  local i=0 name
  for name in "$@"; do
    touch "$scratch/dev/ttyUSB$i"
    ln -s "$scratch/dev/ttyUSB$i" "$scratch/by-id/$name"
    i=$((i + 1))
  done
  export WX_SERIAL_BY_ID=$scratch/by-id
  unset WX_SERIAL_DEVICE WX_NO_SIMULATOR
}

choose() { # port; leaves what it said in $said and its status in $status
  wx_choose_port "$scratch/run" "$1" >"$scratch/said" 2>&1
  status=$?
  said=$(cat "$scratch/said")
}

ftdi=usb-FTDI_FT232R_USB_UART_A10KX3ZQ-if00-port0
ch340=usb-1a86_USB_Serial-if00-port0

# One adapter: linked as the COMn comm.set names, by its by-id path.
setup "$ftdi"
choose 4
check "one adapter: chosen" test "$WX_PORT_CHOICE" = adapter
check "one adapter: status 0" test "$status" -eq 0
check "one adapter: linked by its by-id path" test "$(readlink "$scratch/run/COM4")" = "$scratch/by-id/$ftdi"
check "one adapter: says so" grep -q "Linked COM4 to $scratch/by-id/$ftdi" <<<"$said"
check "one adapter: names the device behind it" grep -q "$scratch/dev/ttyUSB0" <<<"$said"

# The adapter's link is marked as made here: the next run uses it as it is.
check "one adapter: its link marked" wx_made_here "$scratch/run/COM4"
choose 4
check "one adapter, next run: used" test "$WX_PORT_CHOICE" = own
check "one adapter, next run: says so" grep -q "linked by scripts/run before" <<<"$said"

# A simulator's link this script made and marked, left behind: replaced.
setup "$ftdi"
ln -s /dev/pts/999 "$scratch/run/COM2"
wx_mark_link "$scratch/run/COM2"
choose 2
check "stale simulator link: replaced by the adapter" test "$(readlink "$scratch/run/COM2")" = "$scratch/by-id/$ftdi"
setup
ln -s /dev/pts/999 "$scratch/run/COM2"
wx_mark_link "$scratch/run/COM2"
choose 2
check "stale simulator link, no adapter: the simulator" test "$WX_PORT_CHOICE" = simulator
check "stale simulator link, no adapter: gone with its note" \
  test ! -L "$scratch/run/COM2" -a ! -e "$(wx_link_note "$scratch/run/COM2")"

# The user's own link wins, even with an adapter attached, whatever it points
# to: a device file, a pseudo-terminal (a socat pair, say), or nothing now.
setup "$ftdi"
touch "$scratch/dev/mine"
ln -s "$scratch/dev/mine" "$scratch/run/COM4"
choose 4
check "own link: kept" test "$WX_PORT_CHOICE" = own
check "own link: untouched" test "$(readlink "$scratch/run/COM4")" = "$scratch/dev/mine"

setup "$ftdi"
ln -s /dev/pts/ptmx "$scratch/run/COM4"
choose 4
check "own link into /dev/pts: kept" test "$WX_PORT_CHOICE" = own
check "own link into /dev/pts: untouched" test "$(readlink "$scratch/run/COM4")" = /dev/pts/ptmx
check "own link into /dev/pts: says so" grep -q "COM4 is your own /dev/pts/ptmx" <<<"$said"

setup "$ftdi"
ln -s /dev/pts/999 "$scratch/run/COM4"
choose 4
check "own link to nothing: kept" test "$WX_PORT_CHOICE" = own
check "own link to nothing: untouched" test "$(readlink "$scratch/run/COM4")" = /dev/pts/999
check "own link to nothing: says it is not there" grep -q "not there now" <<<"$said"

# A link this script made that the user has pointed elsewhere since is theirs.
setup "$ftdi"
ln -s /dev/pts/999 "$scratch/run/COM4"
wx_mark_link "$scratch/run/COM4"
ln -sfn /dev/pts/ptmx "$scratch/run/COM4"
choose 4
check "re-pointed link: the user's" test "$WX_PORT_CHOICE" = own
check "re-pointed link: untouched" test "$(readlink "$scratch/run/COM4")" = /dev/pts/ptmx

# Several: listed, with how to choose, and nothing linked.
setup "$ftdi" "$ch340"
choose 4
check "several: not chosen" test "$WX_PORT_CHOICE" = several
check "several: status 1" test "$status" -eq 1
check "several: nothing linked" test ! -e "$scratch/run/COM4" -a ! -L "$scratch/run/COM4"
check "several: lists the first" grep -q "$scratch/by-id/$ftdi" <<<"$said"
check "several: lists the second" grep -q "$scratch/by-id/$ch340" <<<"$said"
check "several: says how to link one" grep -q "ln -s .* $scratch/run/COM4" <<<"$said"
check "several: names the variable" grep -q "WX_SERIAL_DEVICE=" <<<"$said"

# Several, one named by the variable.
setup "$ftdi" "$ch340"
export WX_SERIAL_DEVICE=$scratch/by-id/$ch340
choose 4
check "named: chosen" test "$WX_PORT_CHOICE" = adapter
check "named: linked" test "$(readlink "$scratch/run/COM4")" = "$scratch/by-id/$ch340"
export WX_SERIAL_DEVICE=$scratch/by-id/usb-gone
choose 4
check "named but missing: status 1" test "$status" -eq 1

# None (an empty folder, or none at all): the simulated sensor, as before.
setup
choose 4
check "none: the simulator" test "$WX_PORT_CHOICE" = simulator
check "none: nothing linked" test ! -L "$scratch/run/COM4"
export WX_SERIAL_BY_ID=$scratch/no-such-folder
choose 4
check "no by-id folder: the simulator" test "$WX_PORT_CHOICE" = simulator

# An adapter's link made here whose adapter has gone: chosen afresh, the
# other adapter attached now linked in its place.
setup "$ch340"
ln -s "$scratch/by-id/$ftdi" "$scratch/run/COM4"
wx_mark_link "$scratch/run/COM4"
choose 4
check "gone adapter's link: relinked" test "$(readlink "$scratch/run/COM4")" = "$scratch/by-id/$ch340"
setup
ln -s "$scratch/by-id/$ftdi" "$scratch/run/COM4"
wx_mark_link "$scratch/run/COM4"
choose 4
check "gone adapter's link, none attached: the simulator" test "$WX_PORT_CHOICE" = simulator

# WX_SERIAL_DEVICE replaces even a link of the user's, as it says.
setup "$ftdi"
ln -s /dev/pts/ptmx "$scratch/run/COM4"
export WX_SERIAL_DEVICE=$scratch/by-id/$ftdi
choose 4
check "named over an own link: linked" test "$(readlink "$scratch/run/COM4")" = "$scratch/by-id/$ftdi"
check "named over an own link: marked" wx_made_here "$scratch/run/COM4"
unset WX_SERIAL_DEVICE

setup "$ftdi"
export WX_NO_SIMULATOR=1
choose 4
check "WX_NO_SIMULATOR: /dev/ttyS(n-1)" test "$WX_PORT_CHOICE" = system
check "WX_NO_SIMULATOR: says which" grep -q "COM4 is /dev/ttyS3" <<<"$said"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all port choice checks passed"
