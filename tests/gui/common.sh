# shellcheck shell=bash
# Helpers for driving the real installer with xdotool on the test display.

# shellcheck disable=SC2034
title="Tobri demo - Installer"

# Prints the id of the first visible window with this exact name, waiting up to $2 seconds.
waitForWindow()
{
    local name=$1 timeout=${2:-20} id
    for _ in $(seq $((timeout * 10))); do
        id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

countWindows()
{
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l
}

# Clicks at a point inside a window (window-relative coordinates).
clickAt()
{
    local window=$1 x=$2 y=$3
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # No --sync: it waits for a motion event that never comes when the pointer is there already.
    # shellcheck disable=SC2153
    xdotool mousemove $((X + x)) $((Y + y)) sleep 0.2 click 1
}

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# A private home for the installer, removed on exit.
makeHome()
{
    TEST_HOME=$(mktemp -d /tmp/tobri-gui-home.XXXXXX)
    export HOME="$TEST_HOME"
}
