#!/bin/sh
# Starts (start) or ends (stop) the wineserver that the Windows tests share,
# with the build tree's own prefix. Usage: wine-session.sh PREFIX start|stop
export WINEPREFIX="$1" WINEDEBUG=-all
case "$2" in
  start)
    # A server that is running already is kept; it only has to stay up.
    wineserver -p 2>/dev/null
    wineboot -i >/dev/null 2>&1 || { echo "wineboot failed for $WINEPREFIX" >&2; exit 1; }
    ;;
  stop)
    wineserver -k 2>/dev/null
    exit 0
    ;;
  *)
    echo "usage: $0 PREFIX start|stop" >&2
    exit 2
    ;;
esac
