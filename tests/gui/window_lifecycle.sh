#!/usr/bin/env bash
# The real installer: one window, centred, 800 x 720; a second launch adds none; the close
# button asks before quitting and "Cancel" keeps the window; a folder button opens the chooser;
# the page's "Cancel" asks too, and "Abort" ends with status 0 and writes no properties file.
set -euo pipefail
installer=$1
# shellcheck source=tests/gui/common.sh
source "$(dirname "$0")/common.sh"
makeHome
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$TEST_HOME"' EXIT

"$installer" &
pid=$!
window=$(waitForWindow "$title") || fail "the window did not appear"
sleep 0.5

eval "$(xdotool getwindowgeometry --shell "$window")"
if [ "$WIDTH" != 800 ] || [ "$HEIGHT" != 720 ]; then fail "size ${WIDTH}x$HEIGHT"; fi
screen=$(xdpyinfo | awk '/dimensions:/ {print $2}')
expectedX=$(( (${screen%x*} - 800) / 2 ))
expectedY=$(( (${screen#*x} - 720) / 2 ))
if [ "$X" != "$expectedX" ] || [ "$Y" != "$expectedY" ]; then fail "position $X,$Y, expected $expectedX,$expectedY"; fi

# A second launch exits 0 and adds no window.
timeout 30 "$installer" || fail "the second launch exited with $?"
[ "$(countWindows "$title")" = 1 ] || fail "a second window appeared"

# Close button (the rightmost tile of the title bar), then "Cancel": the window stays.
alert=$(clickUntilWindow "$window" $((800 - 18)) 12 "Abort installation") || fail "no abort question"
pressKey "$alert" Escape
sleep 0.5
[ "$(countWindows "Abort installation")" = 0 ] || fail "the question stayed"
kill -0 "$pid" || fail "the installer quit on Cancel"
[ "$(countWindows "$title")" = 1 ] || fail "the window went away on Cancel"

# A row's folder button opens the folder chooser; cancelling it leaves the page as it was.
chooser=$(clickUntilWindow "$window" $((1 + 674 + 12)) $((26 + 110 + 12)) "Open plugin directory") || fail "no folder chooser"
pressKey "$chooser" Escape
sleep 0.5
[ "$(countWindows "Open plugin directory")" = 0 ] || fail "the folder chooser stayed"

# The page's "Cancel" asks the same question; "Abort" ends with status 0 and writes nothing.
alert=$(clickUntilWindow "$window" $((1 + 149 + 78)) $((26 + 623 + 17)) "Abort installation") || fail "no abort question from Cancel"
pressKey "$alert" Return
status=0
timeout 20 tail --pid="$pid" -f /dev/null || fail "the installer did not quit"
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "exit status $status"
[ -z "$(find "$TEST_HOME" -name '*.xml')" ] || fail "a properties file was written"
echo "window lifecycle: ok"
