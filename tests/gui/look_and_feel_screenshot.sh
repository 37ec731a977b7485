#!/usr/bin/env bash
# A screenshot of the real window, read at points that only the installer's look and feel
# paints: the whole chain from window to pixel.
set -euo pipefail
installer=$1
# shellcheck source=tests/gui/common.sh
source "$(dirname "$0")/common.sh"
makeHome
shot="$TEST_HOME/shot.png"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$TEST_HOME"' EXIT

"$installer" &
pid=$!
window=$(waitForWindow "$title") || fail "the window did not appear"
xdotool mousemove 5 5
sleep 1.5

# Prints the pixel at window-relative (x, y) as RRGGBB.
pixel()
{
    convert "$shot" -format "%[hex:u.p{$((X + $1)),$((Y + $2))}]" info: | cut -c1-6
}

failures=
expectPixel()
{
    local what=$1 x=$2 y=$3 expected=$4 actual
    actual=$(pixel "$x" "$y")
    [ "$actual" = "$expected" ] || failures="$failures$what at ($x, $y): $actual, expected $expected; "
}

# A busy machine may not have drawn everything yet: look again, as a person would, before failing.
for _ in 1 2 3; do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root "$shot"
    failures=

    # The page starts at (1, 26) in the window.
    expectPixel "Cancel button fill" $((1 + 149 + 10)) $((26 + 623 + 17)) 191919
    expectPixel "Cancel button outer frame" $((1 + 149)) $((26 + 623 + 17)) 000000
    expectPixel "format box frame" $((1 + 586)) $((26 + 110 + 12)) 64738A
    expectPixel "format box fill" $((1 + 586 + 5)) $((26 + 110 + 3)) 212121
    expectPixel "close tile frame" $((764 + 1)) 13 884737
    expectPixel "minimise tile frame" $((740 + 1)) 13 3D3D3D

    [ -z "$failures" ] && break
    sleep 1
done

[ -z "$failures" ] || fail "$failures"
echo "look and feel screenshot: ok"
