# shellcheck shell=bash
# Sourced by the journey: the user's display when $DISPLAY is set, else a private Xvfb with openbox
# (their pids join "pids", which the journey's clean-up ends). Sets "headless" to 1 on Xvfb.
# Usage: use_display_or_xvfb   (needs $work, the array pids and the function wait_for)
use_display_or_xvfb() {
    headless=0
    [ -z "${DISPLAY:-}" ] || return 0
    headless=1
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    pids+=($!)
    wait_for 20 "Xvfb naming its display" test -s "$work/display"
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    # A window mapped while the manager is still taking over the screen can stay unmapped for good.
    wait_for 20 "openbox taking over the screen" root_has_window_manager
}

root_has_window_manager() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}
