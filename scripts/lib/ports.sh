# What COMn of the tool's folder is to be for `scripts/run`; sourced by it and
# by its test. Bash.
#
#   wx_choose_port FOLDER N
#
# decides what FOLDER/COMN leads to, says so, and sets WX_PORT_CHOICE:
#   own        the user's own link (or device) is there: left as it is
#   adapter    a serial adapter was linked as COMn by its stable by-id path
#   system     WX_NO_SIMULATOR is set: COMn is /dev/ttyS(n-1)
#   simulator  no adapter attached: the caller starts the simulated sensor
#   several    several adapters attached and none chosen: they are listed
#              with how to choose one, and the status is 1
# The status is 1 too when WX_SERIAL_DEVICE names nothing that exists.
#
# Environment:
#   WX_SERIAL_DEVICE  the adapter to link as COMn (one of those listed);
#                     replaces whatever COMn was
#   WX_SERIAL_BY_ID   where attached adapters are looked for
#                     (default /dev/serial/by-id)
#   WX_NO_SIMULATOR   use /dev/ttyS(n-1): no link, no simulator

# A link into /dev/pts is a simulator's (perhaps one left behind); anything
# else that exists is the user's own device.
users_own() {
  [ -e "$1" ] || return 1
  case "$(readlink -f "$1")" in /dev/pts/*) return 1 ;; esac
  return 0
}

wx_link_adapter() {
  local device=$1 link=$2 why=$3
  ln -sfn "$device" "$link"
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
  if users_own "$link"; then
    echo "COM$port is $(readlink -f "$link"): using that device."
    WX_PORT_CHOICE=own
    return 0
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
