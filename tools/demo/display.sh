# Sourced by the demo steps: when there is no display, starts Xvfb (its pid joins "pids", which the
# step's clean-up ends), exports DISPLAY and sets "shot" to $build/<name>; otherwise "shot" is empty.
# Usage: use_display_or_xvfb <screenshot file name>   (needs $work, $build and the array pids)
use_display_or_xvfb() {
    shot=""
    [ -z "${DISPLAY:-}" ] || return 0
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.05
    done
    export DISPLAY=":$(cat "$work/display")"
    shot="$build/$1"
}
