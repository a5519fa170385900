# shellcheck shell=bash
# Sourced by the journey: what it needs to walk the client's window by itself on Xvfb, with real
# clicks and key presses (xdotool), and to keep numbered screenshots.
# Needs $shots, $build and the function fail.

shot_number=0
# Saves the whole screen as the next numbered screenshot, once the last change is on the screen.
shot() {
    shot_number=$((shot_number + 1))
    local file
    file="$shots/$(printf '%02d' "$shot_number")-$1.png"
    sleep 0.3 # settle: the last repaint reaches the X server a moment after the event it follows
    import -window root "$file" || fail "no screenshot $file"
    echo "   screenshot $file"
}

# The layout of the client's window: "name x y width height" per control, from the window itself
# made offscreen from its template. The URL is a closed port, so no request reaches the demo service.
declare -A layout
read_layout() {
    local name x y w h
    while read -r name x y w h; do
        layout[$name]="$x $y $w $h"
    done < <("$build/tools/qvpn_demo_layout" "http://127.0.0.1:$(free_port)/" 2>/dev/null)
    [ -n "${layout[close]:-}" ] || fail "the layout of the client's window could not be measured"
}

# A left click at the centre of a control of window $1.
click() {
    local x y w h
    read -r x y w h <<<"${layout[$2]}"
    xdotool mousemove --sync --window "$1" $((x + w / 2)) $((y + h / 2)) click 1 ||
        fail "xdotool could not click at $2"
}

# The id of the visible window whose title matches $1, once it is there (waits up to $2 seconds).
window_named() {
    timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

# The pixels of the time-connected line of window $1, digested.
elapsed_pixels() {
    local x y w h
    read -r x y w h <<<"${layout[elapsed]}"
    import -window "$1" -crop "${w}x${h}+${x}+${y}" +repage ppm:- 2>/dev/null | md5sum
}

# True once the time-connected line of window $1 has changed since the last call.
elapsed_changed() {
    local now
    now="$(elapsed_pixels "$1")"
    [ "$now" != "${elapsed_before:-}" ] || return 1
    elapsed_before="$now"
}

# True when the focus is on a window other than $1 (a box it shows).
other_window_active() {
    local active
    active="$(xdotool getactivewindow 2>/dev/null)" || return 1
    [ -n "$active" ] && [ "$active" != "$1" ]
}
