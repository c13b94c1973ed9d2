#!/usr/bin/env bash
# The Wine session the Windows program tests share (the service and the GUI
# ones): a prefix of their own (the unit tests rewrite the registry key the
# programs read), an X server, so that windows and message boxes show, and a
# service manager whose services report their event-log entries on its
# stderr, kept in STATE_DIR/events.log (Wine's event log stores nothing;
# ReportEventW prints error entries as err:eventlog:ReportEventW L"...",
# warnings as warn:eventlog:ReportEventW L"...", and
# RegisterEventSourceW names its source).
# SIZE (WIDTHxHEIGHT) makes the X screen and the virtual desktop that large
# (by default a desktop of 800x600 on a screen of 1024x768).
# Usage: wine_desktop_session.sh start|stop STATE_DIR [SIZE]
set -euo pipefail
[ $# -eq 2 ] || [ $# -eq 3 ] || { echo "usage: $0 start|stop STATE_DIR [SIZE]" >&2; exit 2; }
state=$(realpath -m "$2")
screen_size=${3:-1024x768}
desktop_size=${3:-800x600}
export WINEPREFIX=$state/prefix

stop_session() {
  # Ended, not ending: a new session must not meet the old server.
  WINEDEBUG=-all wineserver -k 2>/dev/null || true
  WINEDEBUG=-all wineserver -w 2>/dev/null || true
  if [ -f "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    rm -f "$state/xvfb.pid" "$state/display" "$state/display-number"
  fi
}

start_xvfb() {
  # The server takes a free display itself and writes its number once it
  # listens: sessions that start at the same moment (other build trees) do
  # not both take the one whose lock file neither saw yet.
  rm -f "$state/display" "$state/display-number"
  Xvfb -displayfd 3 -screen 0 "${screen_size}x24" -nolisten tcp 3>"$state/display-number" \
    >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/xvfb.pid"
  local number _
  for _ in $(seq 100); do
    if read -r number <"$state/display-number" && [ -n "$number" ]; then
      echo ":$number" >"$state/display"
      return 0
    fi
    kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "wine_desktop_session: no X server starts: $(cat "$state/xvfb.log")" >&2
  return 1
}

case $1 in
  start)
    stop_session
    mkdir -p "$state"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      # A new prefix first, its first session ended; only then the lasting one.
      WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || { echo "wineboot -i failed" >&2; exit 1; }
      WINEDEBUG=-all wineserver -w
    fi
    # A virtual desktop, so that windows have title bars (set
    # before the lasting session, which must start the service manager).
    desktop='HKCU\Software\Wine\Explorer'
    { WINEDEBUG=-all wine reg add "$desktop" /v Desktop /d Default /f &&
      WINEDEBUG=-all wine reg add "$desktop\Desktops" /v Default /d "$desktop_size" /f; } \
      </dev/null >/dev/null 2>&1 || { echo "cannot set the virtual desktop" >&2; exit 1; }
    WINEDEBUG=-all wineserver -w
    start_xvfb
    export WINEDEBUG=-all,err+eventlog,warn+eventlog,fixme+advapi
    wineserver -p >/dev/null 2>&1
    : >"$state/events.log"
    # An X display for the whole session, so that message boxes show.
    DISPLAY=$(cat "$state/display") wineboot >/dev/null 2>>"$state/events.log" ||
      { echo "wineboot failed" >&2; exit 1; }
    ;;
  stop)
    stop_session
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR [SIZE]" >&2
    exit 2
    ;;
esac
