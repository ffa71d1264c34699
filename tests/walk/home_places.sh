# shellcheck shell=bash
# Places, colours and moves of the Home tab and the subscription list (English, light, 442 x 673),
# for the walk's steps and for the benchmarks that drive the program the same way. Sourced after
# walk_helpers.sh, with width and height set to the window's client area.
# shellcheck disable=SC2034,SC2154  # read by the steps; width and height come from the sourcing script

# They move with those screens: keep them in step.
light_page=FFF6FB card_white=FFFFFF light_primary=FF4FA3
page_probe_x=4 page_probe_y=300        # the page's background left of everything, darkened by sheets
add_button_x=398 add_button_y=557      # the tab's add button; also the subscription list's
add_fill_x=380 lifted_add_y=502        # its fill beside the plus; within it lifted above a message bar, above it at rest
sheet_subscription_y=625               # the add sheet's "Add Subscription" row
sheet_config_y=552                     # its "Add Configuration" row
list_add_x=220 list_add_y=343          # the empty list's "Add Subscription" button
list_add_fill_x=150 list_add_fill_y=332
menu_subscription_y=557                # the list's add menu: its "Add Subscription" row
address_field_x=220 address_field_y=342 address_fill_x=80 address_fill_y=350 address_fill=F0F8FF
address_add_x=338 address_add_y=403
address_text_box="80 330 290 26" address_text_width=200   # about a whole address of 36 characters typed
card_border_x=17 card_border_y=140     # the active subscription's card: its border
card_delete_x=392 card_delete_y=177
delete_confirm_x=330 delete_confirm_y=403   # the delete confirmation's Delete
delete_dialog_x=60 delete_dialog_y=240    # a corner of that dialog's box
back_x=22 back_y=28
orb_x=180 orb_y=150 orb_inactive=C2ADB7   # the connect button: grey without servers
# The grid scrolled to its end: two rows of two tiles, 200 x 190, 10 apart.
tile_x() { echo $((16 + 210 * ($1 % 2))); }
tile_y() { echo $((100 + 210 * ($1 / 2))); }
tile_card_x() { echo $(($(tile_x "$1") + 44)); }        # an empty part of the card
tile_card_y() { echo $(($(tile_y "$1") + 139)); }
star_x() { echo $(($(tile_x "$1") + 175)); }            # the middle of the favourite star
star_y() { echo $(($(tile_y "$1") + 24)); }
latency_box() { echo "$(($(tile_x "$1") + 104)) $(($(tile_y "$1") + 158)) 90 18"; }
name_box() { echo "$(($(tile_x "$1") + 10)) $(($(tile_y "$1") + 95)) 180 20"; }
# The test button of a tile that shows no latency ("—" right of it).
untested_button_x() { echo $(($(tile_x "$1") + 163)); }
untested_button_y() { echo $(($(tile_y "$1") + 166)); }
grid_end_card_y=$(($(tile_y 3) + 184)) grid_end_page_y=$(($(tile_y 3) + 196))

request_count() { tr -d '\r' <"$1" 2>/dev/null | grep -cxF -- "$2" || true; }
request_count_is_at_least() { [ "$(request_count "$1" "$2")" -ge "$3" ]; }
wait_for_request() { wait_until "$3 request(s) \"$2\" at the subscription server" request_count_is_at_least "$1" "$2" "$3"; }

sheet_shown() { wait_for_other_pixel $page_probe_x $page_probe_y $light_page 24; }
page_shown() { wait_for_pixel $page_probe_x $page_probe_y $light_page; }

# The grid scrolled to its end, where the four tiles stand at the places above.
scroll_to_tiles() {
  scroll_at $((width / 2)) 300 12
  wait_for_pixel "$(tile_card_x 2)" $grid_end_card_y $card_white 4
  wait_for_pixel "$(tile_card_x 2)" $grid_end_page_y $light_page 4
}

tile_shows_latency() {
  # shellcheck disable=SC2046
  wait_for_colour_width $(latency_box "$1") -ge 8
}
# A star is filled when its middle differs from its tile's card (white, or tinted when selected).
star_look() {
  local star card
  read -r star card < <(colours_now "$(star_x "$1"),$(star_y "$1")" "$(tile_card_x "$1"),$(tile_card_y "$1")")
  if near "$star" "$card" 12; then echo empty; elif [ -n "$star" ] && [ -n "$card" ] && ! near "$star" "$card" 40; then echo filled; fi
}
# name_width <tile>: the columns of its name, on its own card's colour.
name_width() {
  local card
  card=$(colours_now "$(tile_card_x "$1"),$(tile_card_y "$1")") || return 1
  # shellcheck disable=SC2046
  ink_width "$(window_now)" $(name_box "$1") "$card"
}
name_width_near() { local n; n=$(name_width "$1") && [ "$n" -ge $(($2 - 2)) ] && [ "$n" -le $(($2 + 2)) ]; }
star_is() { [ "$(star_look "$1")" = "$2" ]; }
star_filled() { wait_until "filled star on tile $1" star_is "$1" filled; }
star_empty() { wait_until "empty star on tile $1" star_is "$1" empty; }

# open_subscription_list: from the Home tab through its add sheet.
open_subscription_list() {
  # A message bar lifts the add button: the click is for the button at rest.
  wait_for_button_at_rest $add_fill_x $add_button_y $lifted_add_y $light_primary
  click $add_button_x $add_button_y
  sheet_shown
  shot home-add-sheet >/dev/null
  click $((width / 2)) $sheet_subscription_y
  page_shown
  wait_for_pixel $orb_x $orb_y $light_page   # the list's page where the connect button was
}

# add_subscription_from_empty_list <address> [picture]: from the empty subscription list through
# its address dialog, the address typed (the dialog's picture then taken, if named) and added.
add_subscription_from_empty_list() {
  click $list_add_x $list_add_y
  sheet_shown
  click $((width / 2)) $menu_subscription_y
  wait_for_pixel $address_fill_x $address_fill_y $address_fill 6
  click $address_field_x $address_field_y
  type_keys "$1"
  # Keys are taken in turn: the text grows until the whole address stands there.
  # shellcheck disable=SC2086
  wait_for_ink_width $address_text_box $address_fill -ge $address_text_width
  [ -z "${2:-}" ] || shot "$2" >/dev/null
  click $address_add_x $address_add_y
}
