# What COMn of the tool's folder is to be for `scripts/run`; sourced by it and
# by its test. Bash.
#
#   wx_choose_port FOLDER N
#
# decides what FOLDER/COMN leads to, says so, and sets WX_PORT_CHOICE:
#   own        a link (or device) of the user's own is there: used as it is,
#              whatever it points to, even a pseudo-terminal or nothing now;
#              or an adapter this script linked earlier, still attached
#   adapter    a serial adapter was linked as COMn by its stable by-id path
#   system     WX_NO_SIMULATOR is set: COMn is /dev/ttyS(n-1)
#   simulator  no adapter attached: the caller starts the simulated sensor
#              and marks its link with wx_mark_link
#   several    several adapters attached and none chosen: they are listed
#              with how to choose one, and the status is 1
# The status is 1 too when WX_SERIAL_DEVICE names nothing that exists.
#
# Only a link this script made (see wx_mark_link) is ever replaced, and only
# when it no longer serves: a simulator's, or an adapter's that is gone.
#
# Environment:
#   WX_SERIAL_DEVICE  the adapter to link as COMn (one of those listed);
#                     replaces whatever COMn was
#   WX_SERIAL_BY_ID   where attached adapters are looked for
#                     (default /dev/serial/by-id)
#   WX_NO_SIMULATOR   use /dev/ttyS(n-1): no link, no simulator

# The note beside a link this script made: it holds the target the link was
# made with, so a link the user has since pointed elsewhere is theirs.
wx_link_note() {
  echo "$(dirname "$1")/.$(basename "$1").scripts-run"
}

# Marks LINK, as it points now, as made by this script.
wx_mark_link() {
  readlink "$1" >"$(wx_link_note "$1")"
}

# Whether LINK is a link this script made and nobody has changed since.
wx_made_here() {
  local note
  note=$(wx_link_note "$1")
  [ -L "$1" ] && [ -f "$note" ] && [ "$(cat "$note")" = "$(readlink "$1")" ]
}

# Forgets the note of LINK once the link is gone.
wx_forget_link() {
  [ -L "$1" ] || rm -f "$(wx_link_note "$1")"
}

wx_link_adapter() {
  local device=$1 link=$2 why=$3
  ln -sfn "$device" "$link"
  wx_mark_link "$link"
  echo "Linked $(basename "$link") to $device ($why; it is $(readlink -f "$device") now): using that device."
}

wx_choose_port() {
  local folder=$1 port=$2
  local link
  link=$(cd "$folder" && pwd)/COM$port
  local by_id=${WX_SERIAL_BY_ID:-/dev/serial/by-id}
  WX_PORT_CHOICE=
  if [ -n "${WX_SERIAL_DEVICE:-}" ]; then
    if [ ! -e "$WX_SERIAL_DEVICE" ]; then
      echo "WX_SERIAL_DEVICE=$WX_SERIAL_DEVICE: no such device." >&2
      return 1
    fi
    wx_link_adapter "$WX_SERIAL_DEVICE" "$link" "named by WX_SERIAL_DEVICE"
    WX_PORT_CHOICE=adapter
    return 0
  fi
  if [ -e "$link" ] || [ -L "$link" ]; then
    if ! wx_made_here "$link"; then
      if [ -e "$link" ]; then
        echo "COM$port is your own $(readlink -f "$link"): using it as it is."
      else
        echo "COM$port is your own link to $(readlink "$link"), which is not there now: using it as it is" \
          "(the tool opens it once it is there; remove the link to let scripts/run choose)."
      fi
      WX_PORT_CHOICE=own
      return 0
    fi
    case "$(readlink -f "$link")" in
      /dev/pts/*) ;;
      *)
        if [ -e "$link" ]; then
          echo "COM$port is $(readlink -f "$link") (linked by scripts/run before): using that device."
          WX_PORT_CHOICE=own
          return 0
        fi
        ;;
    esac
    # A simulator's from an earlier run, or an adapter's that has gone: it
    # no longer serves, and COMn is chosen afresh.
    rm -f "$link"
    wx_forget_link "$link"
  fi
  if [ -n "${WX_NO_SIMULATOR:-}" ]; then
    echo "COM$port is /dev/ttyS$((port - 1))."
    WX_PORT_CHOICE=system
    return 0
  fi
  local adapters=() entry
  if [ -d "$by_id" ]; then
    for entry in "$by_id"/*; do
      [ -e "$entry" ] && adapters+=("$entry")
    done
  fi
  case ${#adapters[@]} in
    0)
      WX_PORT_CHOICE=simulator
      ;;
    1)
      wx_link_adapter "${adapters[0]}" "$link" "the one serial adapter attached"
      WX_PORT_CHOICE=adapter
      ;;
    *)
      echo "${#adapters[@]} serial adapters are attached:"
      for entry in "${adapters[@]}"; do
        echo "  $entry -> $(readlink -f "$entry")"
      done
      echo "Pick the sensor's with a link:"
      echo "  ln -s ${adapters[0]} $link"
      echo "or name it (it is then linked so):"
      echo "  WX_SERIAL_DEVICE=${adapters[0]} scripts/run"
      WX_PORT_CHOICE=several
      return 1
      ;;
  esac
  return 0
}
