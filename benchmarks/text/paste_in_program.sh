#!/usr/bin/env bash
# A long line pasted into the real program: Quorvel.exe under Wine on a virtual display of its
# own (the driven walk's helpers), the add-configuration screen opened from the Home tab, a line
# of N KB without a space on the X clipboard, the paste button pressed. Prints, for each size,
# the seconds until the field has grown to its five lines (the Add button moved down), then
# until Add has brought the Home tab back showing the new server, and the resident set of the
# program it started after each.
#   benchmarks/text/paste_in_program.sh <windows build folder> [KB...]   (default: 16 64)
# Aim: the paste shown within 0.5 s.
set -euo pipefail
walk="$(cd "$(dirname "$0")/../../tests/walk" && pwd)"

if [ "${1:-}" != --on-display ]; then
  build="$(realpath "${1:?usage: paste_in_program.sh <windows build folder> [KB...]}")"
  shift
  # shellcheck source=tests/walk/walk_stage.sh
  source "$walk/walk_stage.sh"
  stage_walk_program "$build/bin" "$build/paste-measure" "$build/wine-paste"
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$@"
fi
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(16 64)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
QUORVEL_WALK_BOUND=${QUORVEL_WALK_BOUND:-600}
# shellcheck source-path=SCRIPTDIR/../../tests/walk
source "$walk/walk_helpers.sh"
end_wine() {
  [ -z "${clipboard_owner:-}" ] || kill "$clipboard_owner" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  timeout 60 wineserver -w >/dev/null 2>&1 || true
}
trap end_wine EXIT

ready_prefix
returning_user_preferences

# The Home tab (its add button and sheet) as the walk's steps know them, and the add screen
# (English, light, 442 x 673).
# shellcheck source=tests/walk/home_places.sh
source "$walk/home_places.sh"
paste_x=388 paste_y=251
submit_probe_x=30 submit_empty_y=332
# The Home tab with servers: the connect button coloured, and the card of the first tile (a line
# added on the add screen takes the place of the one added before it).
orb_ready=FF3D6E
tile_card_x=116 tile_card_y=430

resident_mb() { awk '/VmRSS/ { printf "%d", $2 / 1024 }' "/proc/$program_pid/status" 2>/dev/null || echo "?"; }
clipboard_owner=""

start_program
wait_for_window
tr '\0' ' ' <"/proc/$program_pid/cmdline" | grep -q 'Quorvel.exe' || fail "the program started is not Quorvel.exe"
for kb in "${sizes[@]}"; do
  step "$kb KB: the add screen"
  wait_for_pixel $page_probe_x $page_probe_y "$light_page" 4
  wait_for_pixel 30 $(($(window_height) - 100)) "$light_page"   # no message bar to take the click
  click $add_button_x $add_button_y
  wait_for_other_pixel $page_probe_x $page_probe_y "$light_page" 24
  click 221 $sheet_config_y
  wait_for_pixel $submit_probe_x $submit_empty_y $light_primary 24
  line="vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:443?security=none#$(head -c $((kb * 1024)) /dev/zero | tr '\0' 'x')"
  printf '%s' "$line" >"$QUORVEL_WALK_OUT/line.txt"
  [ -z "$clipboard_owner" ] || kill "$clipboard_owner" 2>/dev/null || true
  xclip -quiet -selection clipboard -i "$QUORVEL_WALK_OUT/line.txt" >/dev/null 2>&1 &
  clipboard_owner=$!
  wait_until "the line on the clipboard" eval '[ "$(timeout 5 xclip -o -selection clipboard | wc -c)" -ge $((kb * 1024)) ]'

  step "$kb KB: pasted"
  start=$(date +%s.%N)
  click $paste_x $paste_y
  # The field grows to its five lines: the Add button moves down.
  wait_for_other_pixel $submit_probe_x $submit_empty_y $light_primary 24
  shown=$(echo "$(date +%s.%N) - $start" | bc)
  picture=$(shot "pasted-$kb")
  pasted_mb=$(resident_mb)
  submit_y=""
  for ((y = submit_empty_y; y < 650; y += 2)); do
    if near "$(pixel "$picture" $submit_probe_x $y)" $light_primary 24; then submit_y=$y; break; fi
  done
  [ -n "$submit_y" ] || fail "no Add button below the field"

  step "$kb KB: added"
  start=$(date +%s.%N)
  click 221 "$submit_y"
  # The screen closes and the Home tab shows the new server: the connect button coloured and its
  # tile.
  wait_for_pixels "the Home tab with the new server" "$orb_x,$orb_y,$orb_ready,40/$tile_card_x,$tile_card_y,$card_white,4"
  added=$(echo "$(date +%s.%N) - $start" | bc)
  shot "added-$kb" >/dev/null
  printf 'paste of %3d KB: shown in %6.2f s (aim: 0.5 s), resident %s MB; Add answered in %6.2f s, resident %s MB\n' \
    "$kb" "$shown" "$pasted_mb" "$added" "$(resident_mb)"
done
