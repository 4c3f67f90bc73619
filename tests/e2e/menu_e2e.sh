#!/usr/bin/env bash
# End to end: the real launcher on a demo installation, on a virtual display with a notification
# area, driven as a person would: log in through the login dialog, start a module, hide into the
# tray and restore, exit through the tray's menu; a second copy and a cancelled login end at once,
# and a second start brings the hidden menu back. A desktop log-out (SIGTERM) while a question is
# open, and a display that goes away, end the program and its server session.
#
#   menu_e2e.sh BIN_FOLDER      (BIN_FOLDER holds wardline, wardline-admin, wardline-demo-module)
#
# Every wait polls its condition against a deadline; the whole run is bounded by CTest's timeout.
set -euo pipefail

bin=$(cd "${1:?usage: menu_e2e.sh BIN_FOLDER}" && pwd)
work=$(mktemp -d)
pids=()

cleanup() {
    local status=$?
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    if [ $status -ne 0 ]; then
        for log in launcher xvfb trayer; do
            [ -s "$work/$log.log" ] && { echo "--- $log output"; cat "$work/$log.log"; }
        done
    fi
    rm -rf "$work"
}
trap cleanup EXIT

step() { echo "== [${SECONDS}s] $*"; }
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# wait_for SECONDS DESCRIPTION COMMAND...: runs COMMAND until it succeeds or SECONDS have passed.
wait_for() {
    local seconds=$1 description=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "$description (waited ${seconds}s)"
        sleep 0.1
    done
}

# The window tools fail when a window closes while they look at it (the modules close theirs
# by themselves): such a look is simply taken again.

# The first visible window whose title is exactly TITLE.
visible_window() {
    local pattern
    pattern=$(printf '%s' "$1" | sed 's/[][\\.*^$()+?{}|]/\\&/g')
    xdotool search --onlyvisible --name "^$pattern\$" 2>/dev/null | head -1 || true
}
window_shown() { [ -n "$(visible_window "$1")" ]; }
window_gone() { [ -z "$(visible_window "$1")" ]; }
process_ended() { ! kill -0 "$1" 2>/dev/null; }

# Gives the window the keyboard (there is no window manager to do it).
focus_window() {
    local window
    window=$(visible_window "$1")
    [ -n "$window" ] || fail "no window '$1' to type into"
    xdotool windowfocus --sync "$window"
}

# The engine's own text comparison is not in the sqlite3 shell: names are compared byte for byte.
sql() { sqlite3 -batch -noheader "$database" "$1"; }

# The launcher's icon inside the notification area: "X Y" of its centre.
window_tree() {
    local tree
    for _ in 1 2 3 4 5; do
        tree=$(xwininfo -root -tree 2>/dev/null) && break
    done
    printf '%s\n' "$tree"
}

tray_icon_centre() {
    window_tree | awk '/"wardline": \("wardline" "wardline"\)/ {
        split($(NF-1), size, "x"); split($NF, place, "+");
        if (size[1] > 1 && size[1] < 100) { print place[2] + int(size[1] / 2), place[3] + int(size[2] / 2); exit }
    }'
}
tray_icon_present() { [ -n "$(tray_icon_centre)" ]; }
tray_icon_gone() { [ -z "$(tray_icon_centre)" ]; }
click_tray_icon() { # BUTTON [REPEAT]
    local x y
    # The tray host may be re-laying out its icons at this moment: look again for a little while.
    for _ in $(seq 20); do
        read -r x y < <(tray_icon_centre) || true
        [ -n "${x:-}" ] && break
        sleep 0.2
    done
    [ -n "${x:-}" ] || fail "the launcher has no icon in the notification area"
    xdotool mousemove "$x" "$y" click --repeat "${2:-1}" --delay 120 "$1"
}

# The icon's popup menu: a shown top-level window of the launcher without a title of its own.
popup_menu_shown() {
    local window
    for window in $(xdotool search --onlyvisible --class wardline); do
        xwininfo -id "$window" -tree | grep -q 'Parent window id: .*(the root window)' &&
            xwininfo -id "$window" | grep -q 'Window id: 0x[0-9a-f]* "wardline"$' && return 0
    done
    return 1
}

# Right click on the icon, then the item: "Restore" is the first, "Exit" the second. The first
# click after the icon's menu closed may be swallowed (the toolkit keeps the click that closes a
# menu from opening it again), so the click is repeated until the menu opens.
choose_tray_item() { # NUMBER
    local attempt
    for attempt in 1 2 3 4 5; do
        click_tray_icon 3
        local deadline=$((SECONDS + 3))
        until popup_menu_shown || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
        popup_menu_shown && break
    done
    popup_menu_shown || fail "the icon's menu does not open"
    local downs=()
    for ((i = 0; i < $1; ++i)); do downs+=(Down); done
    xdotool key --delay 60 "${downs[@]}" Return
}

start_launcher() {
    (cd "$work" && exec "$program_folder/wardline") >>"$work/launcher.log" 2>&1 &
    launcher=$!
    pids+=("$launcher")
}

# Exit in the icon's menu, then Escape in the close-or-hide question: the menu hides.
hide_through_question() {
    choose_tray_item 2
    wait_for 20 "the close-or-hide question appears" window_shown "$decision_caption"
    focus_window "$decision_caption"
    xdotool key Escape
    wait_for 20 "the question closes" window_gone "$decision_caption"
    wait_for 20 "the menu hides" window_gone "$menu_caption"
}

# sessions USER open|ended: how many of USER's server sessions are still open, or ended.
sessions() {
    local condition="LogoutTime IS NULL"
    [ "$2" = ended ] && condition="LogoutTime IS NOT NULL"
    sql "SELECT COUNT(*) FROM LoginSessions WHERE UserName COLLATE BINARY = '$1' AND $condition"
}

# Types into the real login dialog: the name, Enter (to the password), the password, Enter.
log_in() { # USER PASSWORD
    wait_for 30 "the login dialog appears" window_shown "$login_caption"
    focus_window "$login_caption"
    xdotool type --delay 20 "$1"
    xdotool key Return
    xdotool type --delay 20 "$2"
    xdotool key Return
}

menu_caption="Wardline System Menu"
login_caption="Velmark Login: Wardline Suite Menu"
decision_caption="Do you want to close or hide the menu?"

step "demo installation"
"$bin/wardline-admin" demo "$work/demo" >"$work/admin.log"
program_folder="$work/demo/Orvane.App/Suite"
database="$work/demo/Orvane.Cfg/Wardline.db"
for module in WardIntake WardXfer WardCallers WardClinic WardDiary WardEvents WardSetup WardFinder WardOffice WardTracker; do
    [ -x "$program_folder/$module.exe" ] || fail "the demo installation lacks $module.exe"
done
[ -x "$program_folder/wardline" ] || fail "the demo installation lacks the launcher"
# Its crash reports stay in the demo: nothing is sent to a receiver that does not exist.
grep -qx 'Method=0' "$work/demo/Orvane.Cfg/ErrorReporting.ini" &&
    grep -qx "ReportFolder=$work/demo/Reports" "$work/demo/Orvane.Cfg/ErrorReporting.ini" ||
    fail "the demo installation does not keep its crash reports"

step "virtual display with a notification area"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
# Modules close their windows by themselves; the icon goes to the X notification area.
export WARDLINE_DEMO_MODULE_SECONDS=5
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
pids+=($xvfb)
exec 3>&-
wait_for 20 "Xvfb starts" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
trayer --edge bottom --align right --widthtype pixel --width 96 --heighttype pixel --height 32 \
    --SetDockType false --SetPartialStrut false >"$work/trayer.log" 2>&1 &
pids+=($!)
# A busy machine can take long to start the tray host; nothing waits longer when it is quick.
wait_for 60 "the notification area appears" window_shown panel

step "a cancelled login ends the program"
start_launcher
wait_for 30 "the login dialog appears" window_shown "$login_caption"
focus_window "$login_caption"
xdotool key Escape
wait_for 20 "the launcher ends after the cancelled login" process_ended "$launcher"
window_gone "$menu_caption" || fail "the menu was shown without a login"

step "log in as CLERK through the login dialog"
start_launcher
first=$launcher
log_in CLERK CLERK123
wait_for 30 "the menu appears after the login" window_shown "$menu_caption"
menu=$(visible_window "$menu_caption")
[ "$(sessions CLERK open)" = 1 ] || fail "no open server session for CLERK"
wait_for 20 "the icon is in the notification area" tray_icon_present

step "a second copy ends at once"
second_started=$SECONDS
timeout 20 "$program_folder/wardline" >>"$work/launcher.log" 2>&1 || fail "the second copy failed or hung"
[ $((SECONDS - second_started)) -le 5 ] || fail "the second copy took $((SECONDS - second_started))s to end"
[ "$(xdotool search --onlyvisible --name "^$menu_caption\$" | wc -l)" = 1 ] || fail "a second menu appeared"
kill -0 "$first" || fail "the first copy ended"

step "start Ward Intake from its button"
# bbBook: 127 x 90 at (5, 17) of the menu's client area.
xdotool mousemove --window "$menu" 68 62 click 1
wait_for 20 "launches.log records the start" test -s "$program_folder/launches.log"
expected=$(printf 'WardIntake.exe\tCLERK\tRW')
[ "$(head -1 "$program_folder/launches.log")" = "$expected" ] ||
    fail "launches.log reads '$(head -1 "$program_folder/launches.log")', expected '$expected'"
wait_for 20 "the menu hides into the notification area" window_gone "$menu_caption"
wait_for 20 "the module shows its window" window_shown "Ward Intake (demo module)"

step "double click on the icon restores the menu"
click_tray_icon 1 2
wait_for 20 "the menu comes back" window_shown "$menu_caption"

step "Exit in the icon's menu asks; Escape hides"
hide_through_question
kill -0 "$first" || fail "Hide ended the program"

step "Restore in the icon's menu"
choose_tray_item 1
wait_for 20 "the menu comes back" window_shown "$menu_caption"

step "a second start brings the hidden menu back and ends at once, silently"
hide_through_question
second_started=$SECONDS
timeout 20 "$program_folder/wardline" >"$work/second.out" 2>"$work/second.err" || fail "the second copy failed or hung"
[ $((SECONDS - second_started)) -le 5 ] || fail "the second copy took $((SECONDS - second_started))s to end"
[ ! -s "$work/second.out" ] && [ ! -s "$work/second.err" ] || fail "the second copy wrote: $(cat "$work/second.out" "$work/second.err")"
wait_for 20 "the running copy shows its menu" window_shown "$menu_caption"
kill -0 "$first" || fail "the first copy ended"

step "Exit, then Close, ends the program and its server session"
choose_tray_item 2
wait_for 20 "the close-or-hide question appears" window_shown "$decision_caption"
focus_window "$decision_caption"
xdotool key Return
wait_for 20 "the launcher ends" process_ended "$first"
wait_for 10 "the icon leaves the notification area" tray_icon_gone
[ "$(sessions CLERK open)" = 0 ] || fail "CLERK's server session is still open"
[ "$(sessions CLERK ended)" = 1 ] || fail "CLERK's server session was not recorded as ended"

step "SIGTERM while the close-or-hide question is open ends the program and its session"
start_launcher
log_in ADMIN ADMIN123
wait_for 30 "the menu appears after the login" window_shown "$menu_caption"
[ "$(sessions ADMIN open)" = 1 ] || fail "no open server session for ADMIN"
wait_for 20 "the icon is in the notification area" tray_icon_present
choose_tray_item 2
wait_for 20 "the close-or-hide question appears" window_shown "$decision_caption"
kill -TERM "$launcher"
status=0
wait "$launcher" || status=$?
[ $status = 0 ] || fail "the launcher ended with status $status after SIGTERM"
[ "$(sessions ADMIN open)" = 0 ] || fail "ADMIN's server session is still open after SIGTERM"
[ "$(sessions ADMIN ended)" = 1 ] || fail "ADMIN's server session was not recorded as ended"

# SIGHUP (a closed terminal) and SIGINT (Ctrl+C) end it the same way.
ended=1
for signal in HUP INT; do
    step "SIG$signal ends the program and its session"
    start_launcher
    log_in ADMIN ADMIN123
    wait_for 30 "the menu appears after the login" window_shown "$menu_caption"
    [ "$(sessions ADMIN open)" = 1 ] || fail "no open server session for ADMIN"
    kill -"$signal" "$launcher"
    status=0
    wait "$launcher" || status=$?
    [ $status = 0 ] || fail "the launcher ended with status $status after SIG$signal"
    ended=$((ended + 1))
    [ "$(sessions ADMIN ended)" = $ended ] || fail "ADMIN's server session was not ended by SIG$signal"
done

step "a display that goes away ends the session"
start_launcher
log_in ADMIN ADMIN123
wait_for 30 "the menu appears after the login" window_shown "$menu_caption"
[ "$(sessions ADMIN open)" = 1 ] || fail "no open server session for ADMIN"
kill "$xvfb"
wait_for 20 "the launcher ends with its display" process_ended "$launcher"
[ "$(sessions ADMIN open)" = 0 ] || fail "ADMIN's server session is still open after the display went away"
[ "$(sessions ADMIN ended)" = $((ended + 1)) ] || fail "ADMIN's last server session was not recorded as ended"

echo "1 passed, 0 failed"
