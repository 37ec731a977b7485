# shellcheck shell=bash
# Helpers for driving the real installer with xdotool on the test display.

# Runs the calling script ($0 with the given arguments) again in a private mount namespace, with
# a tmpfs over /usr/local/lib there, so that the library it installs touches nothing of this
# machine's. Returns only inside the namespace.
enterPrivateNamespace()
{
    if [ -z "${TOBRI_IN_NAMESPACE:-}" ]; then
        export TOBRI_IN_NAMESPACE=1
        exec unshare --mount --propagation private bash "$0" "$@"
    fi

    mount -t tmpfs -o mode=0755 tmpfs /usr/local/lib
}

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

# A search can miss when another window goes away while it runs: look again before saying none.
countWindows()
{
    local found
    for _ in 1 2 3; do
        found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null) || true
        if [ -n "$found" ]; then
            echo "$found" | wc -l
            return 0
        fi
        sleep 0.1
    done
    echo 0
}

# Types a key into a window as a user would: the window takes the focus first (there is no window
# manager to give it), then the key goes through the X test extension.
pressKey()
{
    local window=$1 key=$2
    sleep 0.3
    xdotool windowfocus "$window" 2>/dev/null || true
    sleep 0.1
    xdotool key "$key"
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

# Clicks until a window with the given name appears, as a user whose first click went unnoticed
# would; prints its id.
clickUntilWindow()
{
    local window=$1 x=$2 y=$3 name=$4 id
    for _ in 1 2 3; do
        clickAt "$window" "$x" "$y"
        if id=$(waitForWindow "$name" 5); then
            echo "$id"
            return 0
        fi
    done
    return 1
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

# The product's properties document: header, the root tag wrapped after 60 bytes of attributes
# with a 16-space indent, CR LF, and a final zero byte.
writeDocument()
{
    local file=$1 lineLength=0 attribute
    shift
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<TobriProperties'
        while [ "$#" -gt 0 ]; do
            if [ "$lineLength" -gt 60 ]; then
                printf '\r\n%16s' ''
                lineLength=0
            fi
            attribute=" $1=\"$2\""
            printf '%s' "$attribute"
            lineLength=$((lineLength + ${#attribute}))
            shift 2
        done
        printf '/>\r\n\0'
    } > "$file"
}

# "Accept and install": the page starts at (1, 26) in the window; the button at (310, 623, 317, 35).
# Clicked again when nothing answers the first click: a progress window, a report or a warning.
clickInstall()
{
    clickUntilWindow "$window" $((1 + 310 + 150)) $((26 + 623 + 17)) \
        "(Installation Progress|Installation Complete|Could not create standalone install directory|Couldn't create plugin directory|Not enough disk space|Installation still running)" > /dev/null \
        || fail "nothing answered the click on Accept and install"
}

waitForExit()
{
    local status=0
    timeout 30 tail --pid="$pid" -f /dev/null || fail "the installer did not quit"
    wait "$pid" || status=$?
    pid=
    [ "$status" = 0 ] || fail "exit status $status"
}

finishWithReport()
{
    local report
    report=$(waitForWindow "Installation Complete" 90) || fail "no completion report"

    # A key that a busy display let pass unnoticed is pressed again, as a person would.
    for _ in 1 2 3; do
        pressKey "$report" Return
        for _ in $(seq 30); do
            [ "$(countWindows "Installation Complete")" = 0 ] && break 2
            sleep 0.1
        done
    done

    waitForExit
}

