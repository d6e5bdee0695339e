#!/bin/sh
# Starts and stops the Wine session that ctest runs the Windows tests in (WINEPREFIX names it).
# "start" creates the prefix on first use and brings up one persistent server and the prefix's
# services. They are started here with no standard streams: a server or service that a test's own
# Wine run started would inherit that test's output pipe and hold it open for seconds after the
# test ends. "stop" ends the server and everything running in the prefix.
set -eu
log="$WINEPREFIX.log"
case "$1" in
  start)
    mkdir -p "$WINEPREFIX"
    # A session left by an interrupted run would make the new server refuse to start.
    { wineserver -k && wineserver -w; } </dev/null >/dev/null 2>&1 || true
    # No .NET or HTML engine (whose install would ask by dialog) and no desktop menu entries.
    if ! { wineserver -p &&
      WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=" wineboot; } </dev/null >"$log" 2>&1; then
      echo "wine_session.sh: cannot start Wine in $WINEPREFIX:" >&2
      cat "$log" >&2
      exit 1
    fi
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true  # no server left is fine
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
