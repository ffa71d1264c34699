# shellcheck shell=bash
# The driven walk's keyboard steps on the Home tab: Tab goes round the stops to the theme button,
# whose focus ring then shows; Space and Enter press it; a click hides the ring and leaves the
# focus where it was. Sourced by driven_walk.sh (its positions and colours); starts and ends on
# the Home tab, light, in English.
# shellcheck disable=SC2154  # the theme button, the bar probe and colours come from driven_walk.sh

# The top of the theme button's ring (a circle 21 px round the 36 px button's centre), in the
# primary colour; an empty place of the app bar beside the button.
ring_x=$theme_button_x ring_y=$((theme_button_y - 21)) ring_colour=FF4FA3
app_bar_x=$((theme_button_x + 90)) app_bar_y=$theme_button_y

ring_shown() { pixel_is "$ring_x" "$ring_y" "$ring_colour" 40; }
ring_hidden() { pixel_is_not "$ring_x" "$ring_y" "$ring_colour" 40; }
# Whether the ring shows within a few seconds (no failure when it does not).
ring_shows_soon() {
  local end=$((SECONDS + 3))
  until ring_shown; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

step "keyboard: no focus ring while the mouse was used last"
click "$app_bar_x" "$app_bar_y"
wait_until "no focus ring at the theme button" ring_hidden
shot keyboard-mouse >/dev/null

step "keyboard: Tab goes round the Home tab's stops to the theme button, which shows its ring"
# With nothing focused, the first Tab lands there; from another stop, once round the tab.
for _ in $(seq 1 30); do
  press Tab
  if ring_shows_soon; then break; fi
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
