# shellcheck shell=bash
# Sourced: starts a private Xvfb display for programs that need a screen.
startXvfb()
{
    local display
    for display in $(seq 90 140); do
        if [ ! -e "/tmp/.X11-unix/X$display" ] && [ ! -e "/tmp/.X$display-lock" ]; then
            Xvfb ":$display" -screen 0 1440x900x24 -nolisten tcp -noreset > /dev/null 2>&1 &
            XVFB_PID=$!
            export DISPLAY=":$display"

            for _ in $(seq 50); do
                if xdpyinfo > /dev/null 2>&1; then
                    internWindowManagerAtoms
                    return 0
                fi
                sleep 0.1
            done

            kill "$XVFB_PID" 2> /dev/null || true
        fi
    done

    echo "Could not start Xvfb" >&2
    return 1
}

# JUCE asks for these atoms only if they exist, as they do wherever a window manager runs; a bare
# Xvfb has none, and JUCE would then send X requests with no atom. Setting a root property once
# creates the atom; -noreset keeps it when the last client leaves.
internWindowManagerAtoms()
{
    local atom
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
                _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
        xprop -root -f "$atom" 8s -set "$atom" x && xprop -root -remove "$atom"
    done
}

stopXvfb()
{
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2> /dev/null || true
        wait "$XVFB_PID" 2> /dev/null || true
    fi
}
