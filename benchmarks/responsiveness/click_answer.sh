#!/usr/bin/env bash
# How soon the real Quorvel.exe answers clicks in the situations that once starved them, under
# Wine on a virtual display of its own, driven with xdotool as in the driven walk (whose helpers
# and places it uses) and watched on the window's pixels and the log:
#   - four servers with long flag-and-Cyrillic names (their labels scroll): a tab click's answer;
#   - Connect without xray.exe beside the program: until the plugin logs the failure, until the
#     button says "Connect" again, and a tab click's answer then;
#   - Connect with the stand-in child programs (the start fails on Wine's missing TUN interface):
#     Alt+F4 and the tray menu while connecting, until the button says "Connect" again, and the
#     end of the session while connecting;
#   - Exit in the tray menu while a subscription loads (a server that never answers);
#   - 5,000 servers with long names: a tab click, and one after 500 and after 10,000 wheel notches
#     over the Home tab (which reach the grid's end).
# Each figure is in seconds from the input to what answers it; a poll of the window costs about
# 0.1-0.3 s, so that is the resolution. "> N" means no answer within N seconds. The aim is an
# answer within 0.1 s in every situation. Not run by the tests.
#   benchmarks/responsiveness/click_answer.sh [program folder] [windows build folder]
# QUORVEL_CLICK_SITUATIONS names the situations to run, of "long-names no-core stand-ins
# session-end exit-loading many" (default: all); the four long-named servers are added in any case,
# since the later starts refresh their subscription.
# The program folder holds Quorvel.exe, app.dll and assets (default: the build's bin folder); the
# build gives the walk's subscription server and the stand-ins. Output: <build>/click-answer.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"

if [ "${1:-}" != --on-display ]; then
  build="$(realpath -m "${2:-$root/build/windows}")"
  program_folder="$(realpath -m "${1:-$build/bin}")"
  for file in "$program_folder/Quorvel.exe" "$program_folder/app.dll" "$build/tests/walk/walk_subscription_server.exe" \
              "$build/tests/plugin/runtime/xray.exe"; do
    [ -f "$file" ] || { echo "no $file: build the windows preset first" >&2; exit 1; }
  done
  export QUORVEL_CLICK_BUILD="$build"
  # shellcheck source=tests/walk/walk_stage.sh
  source "$root/tests/walk/walk_stage.sh"
  stage_walk_program "$program_folder" "$build/click-answer" "$build/wine-click-answer"
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display
fi

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
build="$QUORVEL_CLICK_BUILD"
walk="$root/tests/walk"
# shellcheck source=tests/walk/walk_helpers.sh
source "$walk/walk_helpers.sh"
walk_bound=${QUORVEL_CLICK_BOUND:-120}
bound=${QUORVEL_CLICK_ANSWER_BOUND:-60}   # the longest wait for one answer

end_wine() {
  wineserver -k >/dev/null 2>&1 || true
  timeout 60 wineserver -w >/dev/null 2>&1 || true
  wait 2>/dev/null || true
}
trap end_wine EXIT

situations=${QUORVEL_CLICK_SITUATIONS:-long-names no-core stand-ins session-end exit-loading many}
wanted() { [[ " $situations " == *" $1 "* ]]; }

results=()
# report <situation> <seconds>
report() {
  results+=("$(printf '%-62s %s' "$1" "$2")")
  printf '%-62s %s\n' "$1" "$2"
}
# seconds_until <command...>: the time until the command succeeds (polled), or "> $bound".
seconds_until() {
  local start now
  start=$(date +%s.%N)
  while ! "$@"; do
    now=$(date +%s.%N)
    if awk -v a="$start" -v b="$now" -v n="$bound" 'BEGIN { exit !(b - a > n) }'; then
      echo "> $bound"
      return 0
    fi
  done
  now=$(date +%s.%N)
  awk -v a="$start" -v b="$now" 'BEGIN { printf "%.1f\n", b - a }'
}
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

step "a prefix with a returning user's preferences"
end_wine
ready_prefix
returning_user_preferences

light_pill=FFD9E4
home_tab=1 settings_tab=2
start_and_wait() {
  start_program
  wait_for_window
  width=$(window_width) height=$(window_height)
  wait_for_log "Event stream listened"
}
tab_x() { echo $(((width * (2 * $1 + 1)) / 6)); }
pill_x() { echo $(($(tab_x "$1") - 22)); }
tab_shown() { pixel_is "$(pill_x "$1")" $((height - 48)) $light_pill; }
# tab_answer <tab>: the click on it and the time until its pill shows.
tab_answer() {
  click "$(tab_x "$1")" $((height - 38))
  seconds_until tab_shown "$1"
}
# The slower of two round trips Home -> Settings -> Home.
tab_answers() {
  local worst=0 t
  for _ in 1 2; do
    for tab in $settings_tab $home_tab; do
      t=$(tab_answer $tab)
      [ "${t#> }" = "$t" ] || { echo "$t"; return; }
      worst=$(awk -v a="$worst" -v b="$t" 'BEGIN { print (b > a ? b : a) }')
    done
  done
  echo "$worst"
}

step "four servers with long flag-and-Cyrillic names"
start_and_wait
# shellcheck source=tests/walk/home_places.sh
source "$walk/home_places.sh"
body="$QUORVEL_WALK_OUT/long-names.txt"
start_server "$QUORVEL_WALK_OUT/long-names-server.txt" "$build/tests/walk/walk_subscription_server.exe" 0 "$(basename "$body")"
long_port=$server_port
long_names_body "$long_port" "$body"
open_subscription_list
add_subscription_from_empty_list "http://127.0.0.1:$long_port/long-names"
page_shown
click $back_x $back_y
wait_for_other_pixel $orb_x $orb_y $orb_inactive
shot long-names >/dev/null
if wanted long-names; then report "long names: a tab click answered (slowest of 4)" "$(tab_answers)"; fi

orb_idle=$(pixel "$(shot connect-before)" $orb_x $orb_y)
orb_idle_again() { pixel_is $orb_x $orb_y "$orb_idle" 16; }

if wanted no-core; then
step "Connect without xray.exe"
click $orb_x $orb_y
report "no core: until the plugin logs the failed start" "$(seconds_until log_has "StartXray failed")"
report "no core: until the button says Connect again" "$(seconds_until orb_idle_again)"
shot connect-failed >/dev/null
report "no core: then a tab click answered (slowest of 4)" "$(tab_answers)"
fi

# open_tray_menu: a right click on the tray icon and the time until its menu shows.
open_tray_menu() {
  local position
  position=$(tray_icon_position) || fail "no tray window"
  # shellcheck disable=SC2086
  xdotool mousemove --sync $position click 3
  seconds_until tray_menu_shown
}
# Every program of the prefix ended, the next situation starts afresh.
# The stored servers are there and the start's refresh of their subscription (whose server is
# gone) has ended: the button takes the click.
restart() {
  local refreshes
  refreshes=$(log_count "Failed to update subscription")
  end_wine
  start_and_wait
  wait_for_other_pixel $orb_x $orb_y $orb_inactive
  wait_for_log_count "Failed to update subscription" $((refreshes + 1))
}

cp "$build/tests/plugin/runtime/"{xray,sing-box,hev-socks5-tunnel}.exe "$QUORVEL_WALK_PROGRAM/"
export QUORVEL_STANDIN_XRAY=hang QUORVEL_STANDIN_SING_BOX=hang QUORVEL_STANDIN_HEV_SOCKS5_TUNNEL=hang
if wanted stand-ins; then
step "Connect with the stand-in child programs"
restart
failed_before=$(log_count "StartXray failed") starts_before=$(log_count "Starting Xray")
click $orb_x $orb_y
wait_for_log_count "Starting Xray" $((starts_before + 1))
press alt+F4
report "stand-ins: Alt+F4 while connecting hides the window" "$(seconds_until window_hidden)"
report "stand-ins: the tray menu opens while connecting" "$(open_tray_menu)"
xdotool key Escape
report "stand-ins: until the plugin logs the failed start" \
  "$(seconds_until log_count_is_at_least "StartXray failed" $((failed_before + 1)))"
if ! window_viewable; then
  # shellcheck disable=SC2046
  xdotool mousemove --sync $(tray_icon_position) click 1
fi
report "stand-ins: until the button says Connect again" "$(seconds_until orb_idle_again)"
shot standins-failed >/dev/null
fi

if wanted session-end; then
step "the end of the session while connecting"
restart
starts_before=$(log_count "Starting Xray")
click $orb_x $orb_y
wait_for_log_count "Starting Xray" $((starts_before + 1))
/usr/lib/wine/wine64 wineboot --end-session >/dev/null 2>&1 </dev/null &
report "stand-ins: the session ends while connecting: until the program ends" "$(seconds_until program_ended)"
fi
unset QUORVEL_STANDIN_XRAY QUORVEL_STANDIN_SING_BOX QUORVEL_STANDIN_HEV_SOCKS5_TUNNEL
rm -f "$QUORVEL_WALK_PROGRAM/"{xray,sing-box,hev-socks5-tunnel}.exe

if wanted exit-loading; then
step "Exit in the tray menu while a subscription loads"
end_wine
returning_user_preferences
# A server that takes connections and never answers them.
silent_port_file="$QUORVEL_WALK_OUT/silent-port.txt"
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(16)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
end = time.time() + 600
s.settimeout(1)
while time.time() < end:
    try: held.append(s.accept()[0])
    except socket.timeout: pass
' "$silent_port_file" &
silent_server=$!
wait_until "the silent server's port" test -s "$silent_port_file"
start_and_wait
open_subscription_list
add_subscription_from_empty_list "http://127.0.0.1:$(cat "$silent_port_file")/never-answers"
shot loading >/dev/null
if [ "$(open_tray_menu)" = "> $bound" ]; then
  report "loading: Exit in the tray menu: until the program ends" "(no tray menu within $bound s)"
else
  xdotool key Up Return
  report "loading: Exit in the tray menu: until the program ends" "$(seconds_until program_ended)"
fi
kill "$silent_server" 2>/dev/null || true
fi

if wanted many; then
step "5,000 servers with long names"
end_wine
returning_user_preferences
start_and_wait
many="$QUORVEL_WALK_OUT/many-long-names.txt"
start_server "$QUORVEL_WALK_OUT/many-long-names-server.txt" "$build/tests/walk/walk_subscription_server.exe" 0 "$(basename "$many")"
long_names_body "$server_port" "$many" 5000
open_subscription_list
add_subscription_from_empty_list "http://127.0.0.1:$server_port/many-long-names"
page_shown
click $back_x $back_y
wait_for_other_pixel $orb_x $orb_y $orb_inactive
shot many-long-names >/dev/null
report "5,000 long names: a tab click answered (slowest of 4)" "$(tab_answers)"

# wheel_flood_answer <notches>: the wheel turned down over the Home tab as fast as X takes it, then
# a click on the Settings tab; the seconds from the first notch until its pill shows (keys, wheel
# and clicks are taken in the order they came, so the answer comes after the last notch's), and
# back to Home.
wheel_flood_answer() {
  local start sent answer
  xdotool mousemove --window "$walk_window" --sync $((width / 2)) 300
  start=$(date +%s.%N)
  xdotool click --repeat "$1" --delay 1 5
  click "$(tab_x $settings_tab)" $((height - 38))
  sent=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  answer=$(bound=900 seconds_until tab_shown $settings_tab)
  if [ "${answer#> }" != "$answer" ]; then
    echo "$answer"
  else
    awk -v a="$sent" -v b="$answer" 'BEGIN { printf "%.1f (X took %.1f to send the notches)\n", a + b, a }'
  fi
  click "$(tab_x $home_tab)" $((height - 38))
  bound=900 seconds_until tab_shown $home_tab >/dev/null
}
# The colours of a column left of the tiles' names, down the tab: they stay as they are only
# while nothing scrolls.
grid_column() {
  local points=() y
  for ((y = 90; y < height - 90; y += 7)); do points+=("20,$y"); done
  colours_now "${points[@]}"
}
settled_grid_column() {
  local last now
  last=$(grid_column)
  for _ in $(seq 1 40); do
    sleep 0.5
    now=$(grid_column)
    [ "$now" = "$last" ] && break
    last=$now
  done
  echo "$now"
}
report "5,000 long names: 500 notches, then a tab click answered" "$(wheel_flood_answer 500)"
report "5,000 long names: 10,000 notches, then a tab click answered" "$(wheel_flood_answer 10000)"
at_end=$(settled_grid_column)
wheel_flood_answer 50 >/dev/null
if [ "$(settled_grid_column)" = "$at_end" ]; then end_reached=yes; else end_reached=no; fi
report "5,000 long names: the grid's end reached after those notches" "$end_reached"
stop_server "$server_input"
fi

echo
echo "== click answers (seconds)"
printf '%s\n' "${results[@]}"
