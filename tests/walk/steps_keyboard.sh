# shellcheck shell=bash
# The driven walk's keyboard steps on the Home tab: Tab goes round the stops to the theme button,
# whose focus ring then shows; Space and Enter press it; a click hides the ring and leaves the
# focus where it was. Sourced by driven_walk.sh (its positions and colours); starts and ends on
# the Home tab, light, in English.
# shellcheck disable=SC2154  # the theme button, the bar probe and colours come from driven_walk.sh
# shellcheck source=tests/walk/home_places.sh
source "$here/home_places.sh"

# The top of the theme button's ring (a circle 21 px round the 36 px button's centre), in the
# primary colour; an empty place of the app bar beside the button.
ring_x=$theme_button_x ring_y=$((theme_button_y - 21)) ring_colour=FF4FA3
app_bar_x=$((theme_button_x + 90)) app_bar_y=$theme_button_y

ring_shown() { pixel_is "$ring_x" "$ring_y" "$ring_colour" 40; }
ring_hidden() { pixel_is_not "$ring_x" "$ring_y" "$ring_colour" 40; }
# tab_to_ring: one Tab, taken (the ring moves: the window changes; a few seconds at most when it
# moves between places out of sight); whether the ring then shows at the theme button.
window_look() { convert "$(window_now)" -depth 8 rgb:- 2>/dev/null | md5sum; }
window_changed_from() { [ "$(window_look)" != "$1" ]; }
tab_to_ring() {
  local before end=$((SECONDS + 20))
  before=$(window_look)
  press Tab
  until window_changed_from "$before"; do
    [ $SECONDS -lt $end ] || break
    sleep 0.2
  done
  ring_shown
}

step "keyboard: no focus ring while the mouse was used last"
# Nothing else changes the window while the ring is looked for: no message bar of an earlier step.
wait_for_button_at_rest $add_fill_x $add_button_y $lifted_add_y $light_primary
click "$app_bar_x" "$app_bar_y"
wait_until "no focus ring at the theme button" ring_hidden
shot keyboard-mouse >/dev/null

step "keyboard: Tab goes round the Home tab's stops to the theme button, which shows its ring"
# With nothing focused, the first Tab lands there; from another stop, once round the tab.
for _ in $(seq 1 30); do
  if tab_to_ring; then break; fi
done
wait_until "the focus ring at the theme button" ring_shown
shot keyboard-focus >/dev/null

step "keyboard: Space presses the focused theme button (dark), Enter presses it again (light)"
press space
wait_for_pixel "$bar_probe_x" "$bar_probe_y" "$dark_bar"
wait_for_file_text "$preferences" '"dark"'
shot keyboard-space >/dev/null
press Return
wait_for_pixel "$bar_probe_x" "$bar_probe_y" "$light_bar"
wait_for_file_text "$preferences" '"light"'

step "keyboard: a click hides the ring; the focus stays for the next key"
click "$app_bar_x" "$app_bar_y"
wait_until "no focus ring at the theme button" ring_hidden
press Return
wait_for_pixel "$bar_probe_x" "$bar_probe_y" "$dark_bar"
wait_until "the focus ring at the theme button" ring_shown
press Return
wait_for_pixel "$bar_probe_x" "$bar_probe_y" "$light_bar"
wait_for_file_text "$preferences" '"light"'
click "$app_bar_x" "$app_bar_y"
wait_until "no focus ring at the theme button" ring_hidden
