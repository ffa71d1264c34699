# shellcheck shell=bash
# Helpers of the driven walk, sourced by driven_walk.sh and so usable in every steps_*.sh file.
# The walk looks at the program only from outside: the window's pixels, the log's lines, the files
# it writes. Every wait is for a condition, bounded by $walk_bound seconds; a failed step says what
# it waited for and leaves the window's picture as failure.png in $QUORVEL_WALK_OUT.
#
#   step <text>                        names the step that follows (printed with its start time;
#                                      named in a failure)
#   click <x> <y> [button]             a click at a position of the window's client area, in
#                                      logical pixels (96 DPI: the walk's prefix keeps that)
#   click_repeatedly <x> <y> <times>   that many clicks there, a quarter of a second apart
#   press <keys...>                    keys to the program's window, as xdotool names them (alt+F4)
#   shot <name>                        the window's picture now, as <name>.png; prints the file
#   wait_for_pixel <x> <y> <RRGGBB> [tolerance]        until the pixel there has that colour
#   wait_for_other_pixel <x> <y> <RRGGBB> [tolerance]  until it no longer has it
#   wait_for_button_at_rest <x> <y> <lifted y> <RRGGBB>
#                                      until a floating button of that colour stands at (x, y) and
#                                      not at (x, lifted y), where a shown message bar lifts it
#   wait_for_ink_width <x> <y> <w> <h> <background> <test> <columns>
#                                      until the number of columns of the box holding something
#                                      else than the background passes `[ n <test> columns ]`
#                                      (a text drawn there: its width changes with its language)
#   ink_width_now <x> <y> <w> <h> <background>     prints that number for the window now
#   wait_for_colour_width <x> <y> <w> <h> <test> <columns>
#                                      the same for columns holding coloured ink (saturation of
#                                      40 % and more: not white, grey or black), whatever the
#                                      background; colour_width_now prints that number
#   type_keys <text>                   the text typed as a keyboard does it (any characters),
#                                      into the focused field of the window under the pointer
#   scroll_at <x> <y> <notches>        the wheel turned down (negative: up) over that point
#   watch_for_pixel <x> <y> <RRGGBB> [tolerance]        from now on, in the background, until
#   watch_for_other_pixel <x> <y> <RRGGBB> [tolerance]  the pixel has (or no longer has) that
#                                      colour; wait_for_watch then waits for that: for a look that
#                                      may pass before a wait started after the action would look
#   wait_for_log <text>                until a line of the program's log holds the text
#   wait_for_log_count <text> <n>      until n lines of it do (log_count <text> prints how many)
#   wait_for_file_text <file> <text>   until the file holds the text
#   wait_until <what> <command...>     until the command succeeds (every 0.2 s)
#   start_server <output> <program.exe> [arguments]    a server of the walk (its input: $server_input,
#                                      its port: $server_port)
#   stop_server <descriptor>           closes its input: it ends
#   window_width, window_height        the client area's size in pixels
#   ready_prefix                       the Wine prefix made where there is none yet; a crash
#                                      ends the program with a backtrace on its output, no dialog
#   returning_user_preferences         the program's preferences as a returning user's: English,
#                                      the first start's choice made (in $preferences_folder,
#                                      file $preferences)
#   long_names_body <port> <file> [n]  a subscription (base64 share links) of servers on 127.0.0.1
#                                      with flags and long Cyrillic names: the four of
#                                      $long_names, or n servers numbered through them
#
# Colours are RRGGBB without '#'; the default tolerance is 12 on each channel. Pixels are read by
# window_watch (built beside the walk's output by walk_stage.sh), which follows the window
# closely: a poll of pixels costs no screenshot.

# shellcheck disable=SC2034,SC2120  # program_code and the like are read by the walk's steps
walk_bound=${QUORVEL_WALK_BOUND:-90}
walk_step=""
walk_window=""

# Each step's line says when it began (seconds since the walk began): a slow step shows.
step() {
  walk_step="$*"
  echo "-- $walk_step (at ${SECONDS} s)"
}

# picture <window> <file>: its picture; bounded, since a window that goes away meanwhile can
# leave import waiting for ever.
picture() { timeout 30 import -window "$1" "$2" >/dev/null 2>&1; }

fail() {
  echo "FAILED at \"$walk_step\": $*" >&2
  if [ -n "${program_pid:-}" ] && ! kill -0 "$program_pid" 2>/dev/null; then
    echo "the program had ended; its last output: $(tail -c 300 "$QUORVEL_WALK_OUT/program.txt" 2>/dev/null)" >&2
  fi
  [ -z "$walk_window" ] || picture "$walk_window" "$QUORVEL_WALK_OUT/failure.png" || true
  picture root "$QUORVEL_WALK_OUT/failure-screen.png" || true
  echo "pictures and the program's log: $QUORVEL_WALK_OUT" >&2
  exit 1
}

ready_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    /usr/lib/wine/wine64 wineboot -i >"$QUORVEL_WALK_OUT/prefix.txt" 2>&1 </dev/null || true
    timeout 600 wineserver -w || true
  fi
  [ -f "$WINEPREFIX/system.reg" ] || fail "Wine made no prefix in $WINEPREFIX"
  /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >>"$QUORVEL_WALK_OUT/prefix.txt" 2>&1 </dev/null || true
}

returning_user_preferences() {
  preferences_folder="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Quorvel"
  preferences="$preferences_folder/preferences.json"
  rm -rf "$preferences_folder"
  mkdir -p "$preferences_folder"
  printf '{"quorvel_locale_code":"en","onboarding_choice_done":true}' >"$preferences"
}

long_names=("🇩🇪 Германия, Франкфурт-на-Майне, дата-центр №1" "🇳🇱 Нидерланды, Амстердам, резервный узел"
            "🇫🇮 Финляндия, Хельсинки, быстрый канал" "🇺🇸 Соединённые Штаты, Нью-Йорк, Манхэттен")
long_names_body() {
  python3 - "$1" "$2" "${3:-0}" "${long_names[@]}" <<'EOF'
import base64, sys, urllib.parse
port, out, count, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
labels = names if count == 0 else ["%s %d" % (names[i % len(names)], i + 1) for i in range(count)]
links = ["vless://6f1c3a52-9f0e-4b6a-8d2e-0a1b2c3d4e5f@127.0.0.1:%s?type=tcp&security=none#%s"
         % (port, urllib.parse.quote(label)) for label in labels]
open(out, "w").write(base64.b64encode("\n".join(links).encode()).decode())
EOF
}

wait_until() {
  local what=$1
  shift
  local end=$((SECONDS + walk_bound))
  until "$@"; do
    [ $SECONDS -lt $end ] || fail "no $what within ${walk_bound} s"
    sleep 0.2
  done
}

# The program's main window (its client area) as X sees it.
find_window() { xdotool search --name '^Quorvel$' 2>/dev/null | head -n 1; }
window_viewable() { xwininfo -id "$walk_window" 2>/dev/null | grep -q 'Map State: IsViewable'; }
window_hidden() { ! window_viewable; }
window_width() { xwininfo -id "$walk_window" | sed -n 's/^ *Width: //p'; }
window_height() { xwininfo -id "$walk_window" | sed -n 's/^ *Height: //p'; }
have_window() {
  walk_window=$(find_window)
  [ -n "$walk_window" ] && window_viewable
}
wait_for_window() { wait_until "shown window named Quorvel" have_window; }

# start_program [arguments]: Quorvel.exe from its folder in the background; its pid in $program_pid.
start_program() {
  (close_walk_descriptors && cd "$QUORVEL_WALK_PROGRAM" &&
    exec /usr/lib/wine/wine64 Quorvel.exe "$@" >>"$QUORVEL_WALK_OUT/program.txt" 2>&1 </dev/null) &
  program_pid=$!
}

# start_server <output file> <program.exe> [arguments]: a server of the walk (a Windows program
# that prints "listening <port>" once it listens and ends when its input closes), started in
# $QUORVEL_WALK_OUT; the descriptor of its input in $server_input (stop_server closes it), its
# port in $server_port.
start_server() {
  local output=$1
  shift
  [ -f "$1" ] || fail "build the windows preset first ($1 is missing)"
  rm -f "$output"   # an earlier run's "listening" is not this one's
  exec {server_input}> >(close_walk_descriptors && cd "$QUORVEL_WALK_OUT" &&
    exec /usr/lib/wine/wine64 "$@" >"$output" 2>&1)
  wait_for_file_text "$output" "listening "
  server_port="$(tr -d '\r' <"$output" | sed -n 's/^listening \([0-9][0-9]*\)$/\1/p' | head -n 1)"
  [ -n "$server_port" ] || fail "$(basename "$1") named no port: $(head -c 300 "$output")"
}
stop_server() { eval "exec $1>&-"; }

# The inputs of the walk's servers (descriptors from 10 on) are not handed to the programs it
# starts: a server's input closes when the walk closes it, whoever was started after it.
close_walk_descriptors() {
  local fd
  for fd in /proc/"$BASHPID"/fd/*; do
    fd=${fd##*/}
    if [ "$fd" -ge 10 ] && [ "$fd" != 255 ]; then eval "exec $fd>&-"; fi
  done
}

# run_program [arguments]: Quorvel.exe to its end (bounded); its exit code in $program_code.
run_program() {
  start_program "$@"
  local pid=$program_pid
  wait_until "end of the program started last" eval "! kill -0 $pid 2>/dev/null"
  program_code=0
  wait "$pid" || program_code=$?
}

# wait_for_exit <expected code>: the program started by start_program ends with that code.
wait_for_exit() {
  local pid=$program_pid
  wait_until "end of the program" eval "! kill -0 $pid 2>/dev/null"
  local code=0
  wait "$pid" || code=$?
  [ "$code" = "$1" ] || fail "the program ended with code $code, not $1"
}

click() {
  xdotool mousemove --window "$walk_window" --sync "$1" "$2" click "${3:-1}" || fail "cannot click at ($1, $2)"
}

# click_repeatedly <x> <y> <times>: that many clicks there, a quarter of a second apart.
click_repeatedly() {
  xdotool mousemove --window "$walk_window" --sync "$1" "$2" click --repeat "$3" --delay 250 1 ||
    fail "cannot click at ($1, $2)"
}

press() { xdotool key --window "$walk_window" "$@" 2>/dev/null || fail "cannot press $*"; }

shot() {
  local file="$QUORVEL_WALK_OUT/$1.png"
  picture "$walk_window" "$file" || fail "no picture of the window for $1.png"
  echo "$file"
}

# pixel <file> <x> <y>: the colour there as RRGGBB.
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | cut -c1-6; }

# near <RRGGBB> <RRGGBB> [tolerance]
near() {
  local a=$1 b=$2 tolerance=${3:-12} i d
  [ ${#a} = 6 ] && [ ${#b} = 6 ] || return 1
  for i in 0 2 4; do
    d=$((16#${a:$i:2} - 16#${b:$i:2}))
    [ ${d#-} -le "$tolerance" ] || return 1
  done
}

# The window's pixels through window_watch: "x,y,RRGGBB,tolerance" checks ('!' before the colour:
# not that one), joined by "/".
export WINDOW_WATCH_INTERVAL_MS=${WINDOW_WATCH_INTERVAL_MS:-10}
window_watch() { "$QUORVEL_WALK_OUT/window_watch" "$@"; }
pixels_pass() { window_watch wait "$walk_window" 0 "$1" >/dev/null 2>&1; }
# wait_for_pixels <what> <checks>: until they pass, bounded by $walk_bound.
wait_for_pixels() {
  local seen
  seen=$(window_watch wait "$walk_window" $((walk_bound * 1000)) "$2" 2>&1 >/dev/null) ||
    fail "no $1 within ${walk_bound} s ($seen)"
}
pixel_is() { pixels_pass "$1,$2,$3,${4:-12}"; }
pixel_is_not() { pixels_pass "$1,$2,!$3,${4:-12}"; }
# colours_now <x,y> ...: the colours there now (RRGGBB, "-" outside the window), one line.
colours_now() { local IFS=/; window_watch colours "$walk_window" "$*" 2>/dev/null; }
wait_for_pixel() { wait_for_pixels "colour #$3 at ($1, $2)" "$1,$2,$3,${4:-12}"; }
wait_for_other_pixel() { wait_for_pixels "colour other than #$3 at ($1, $2)" "$1,$2,!$3,${4:-12}"; }
wait_for_button_at_rest() {
  wait_for_pixels "button #$4 at ($1, $2), not lifted to $3" "$1,$2,$4,24/$1,$3,!$4,24"
}

# The watch runs in the background from the action on: a look of a few seconds is seen however
# long the walk takes to turn to it.
watch_for_pixels() {
  watch_what=$1
  watch_seen="$QUORVEL_WALK_OUT/watch-seen.txt"
  window_watch wait "$walk_window" $((walk_bound * 1000)) "$2" >/dev/null 2>"$watch_seen" &
  watch_pid=$!
}
watch_for_pixel() { watch_for_pixels "colour #$3 at ($1, $2)" "$1,$2,$3,${4:-12}"; }
watch_for_other_pixel() { watch_for_pixels "colour other than #$3 at ($1, $2)" "$1,$2,!$3,${4:-12}"; }
wait_for_watch() { wait "$watch_pid" || fail "no $watch_what within ${walk_bound} s ($(cat "$watch_seen"))"; }

# white_columns <text of a picture one pixel high>: how many of its pixels are white.
white_columns() { grep -c "#FFFFFF" <<<"$1" || true; }

# ink_width <file> <x> <y> <w> <h> <background RRGGBB>
ink_width() {
  local columns
  columns=$(convert "$1" -crop "$4x$5+$2+$3" +repage -fuzz 8% -fill black -opaque "#$6" -fill white +opaque black \
    -scale "$4x1!" -threshold 0 -depth 8 txt:- 2>/dev/null) || return 1
  white_columns "$columns"
}
# The window as it is now, for ImageMagick to read in place of a picture (no file written).
window_now() { echo "x:$walk_window"; }
ink_width_now() { ink_width "$(window_now)" "$@" || fail "no picture of the window"; }
ink_width_passes() {
  local n
  n=$(ink_width "$(window_now)" "$1" "$2" "$3" "$4" "$5") && [ -n "$n" ] && test "$n" "$6" "$7"
}
wait_for_ink_width() { wait_until "text width $6 $7 in the box ($1, $2, $3 x $4)" ink_width_passes "$@"; }

# colour_width <file> <x> <y> <w> <h>
colour_width() {
  local columns
  columns=$(convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace HSB -channel G -separate +channel -threshold 40% \
    -scale "$4x1!" -threshold 0 -depth 8 txt:- 2>/dev/null) || return 1
  white_columns "$columns"
}
colour_width_now() { colour_width "$(window_now)" "$@" || fail "no picture of the window"; }
colour_width_passes() {
  local n
  n=$(colour_width "$(window_now)" "$1" "$2" "$3" "$4") && [ -n "$n" ] && test "$n" "$5" "$6"
}
wait_for_colour_width() { wait_until "coloured width $5 $6 in the box ($1, $2, $3 x $4)" colour_width_passes "$@"; }

# xdotool's typing into a window by name sends no shift state: ':' arrives as ';'. Typed through
# the X server instead, as a keyboard's keys.
type_keys() { xdotool type --delay 30 "$1" 2>/dev/null || fail "cannot type"; }

scroll_at() {
  local button=5 notches=$3 i
  if [ "$notches" -lt 0 ]; then button=4 notches=$((-notches)); fi
  xdotool mousemove --window "$walk_window" --sync "$1" "$2" || fail "cannot move to ($1, $2)"
  for ((i = 0; i < notches; i++)); do xdotool click "$button" || fail "cannot turn the wheel"; done
}

walk_log() { echo "$QUORVEL_WALK_PROGRAM/quorvel.log"; }
log_has() { grep -qF -- "$1" "$(walk_log)" 2>/dev/null; }
wait_for_log() { wait_until "log line holding \"$1\"" log_has "$1"; }
log_count() { grep -cF -- "$1" "$(walk_log)" 2>/dev/null || true; }
log_count_is_at_least() { [ "$(log_count "$1")" -ge "$2" ]; }
wait_for_log_count() { wait_until "$2 log lines holding \"$1\"" log_count_is_at_least "$1" "$2"; }
log_lacks() { ! grep -qF -- "$1" "$(walk_log)" 2>/dev/null; }

file_has() { grep -qF -- "$2" "$1" 2>/dev/null; }
wait_for_file_text() { wait_until "\"$2\" in $1" file_has "$1" "$2"; }

# The tray: Wine's system tray window shows the program's icon at its left end.
tray_icon_position() {
  local tray
  tray=$(xdotool search --name '^Wine System Tray$' 2>/dev/null | head -n 1)
  [ -n "$tray" ] || return 1
  xwininfo -id "$tray" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Height:/ {h = $2} END {print x + h / 2, y + h / 2}'
}
# tray_menu <Up|Down> <n>: opens the icon's menu and chooses the n-th item from that end.
tray_menu() {
  local position
  position=$(tray_icon_position) || fail "no tray window"
  # shellcheck disable=SC2086
  xdotool mousemove --sync $position click 3 || fail "cannot click the tray icon"
  wait_until "tray menu" tray_menu_shown
  local keys=() i
  for ((i = 0; i < $2; i++)); do keys+=("$1"); done
  xdotool key "${keys[@]}" Return || fail "cannot choose in the tray menu"
}
# Wine's pop-up menus are X windows of their own, named after nothing, of the program's class.
tray_menu_shown() {
  local id
  for id in $(xdotool search --onlyvisible --classname 'quorvel.exe' 2>/dev/null); do
    [ "$id" = "$walk_window" ] && continue
    xwininfo -id "$id" 2>/dev/null | grep -q 'Window id: .* (has no name)' && return 0
  done
  return 1
}
