# shellcheck shell=bash
# The driven walk's steps on the Home tab: a subscription of four share links (one of each
# protocol, names with flags) served on this machine and added through the subscription list's
# address dialog; its tiles; a tile tapped; a latency test; a favourite that stays first after a
# restart; the subscription deleted again. Sourced by driven_walk.sh (its positions and colours);
# starts and ends on an empty Home tab, light, in English.
# shellcheck disable=SC2154  # width, height, the tabs and colours come from driven_walk.sh

subscription_path=/walk-home
subscription_body="$QUORVEL_WALK_OUT/home-subscription.txt"
subscription_log="$QUORVEL_WALK_OUT/home-subscription-server.txt"
late_log="$QUORVEL_WALK_OUT/home-late-server.txt"
subscription_server="$QUORVEL_WALK_OUT/../tests/walk/walk_subscription_server.exe"
late_name="🇳🇱 Amsterdam Trojan"   # the server on the late port: no latency until it is open

# Positions and colours of the Home tab and the subscription list (English, light, 442 x 673):
# they move with those screens, keep them in step.
light_page=FFF6FB card_white=FFFFFF light_primary=FF4FA3
page_probe_x=4 page_probe_y=300        # the page's background left of everything, darkened by sheets
add_button_x=398 add_button_y=557      # the tab's add button; also the subscription list's
add_fill_x=380 lifted_add_y=502        # its fill beside the plus; within it lifted above a message bar, above it at rest
sheet_subscription_y=553               # the add sheet's "Add Subscription" row
list_add_x=220 list_add_y=383          # the empty list's "Add Subscription" button
list_add_fill_x=150 list_add_fill_y=372
menu_subscription_y=485                # the list's add menu: its "Add Subscription" row
address_field_x=220 address_field_y=342 address_fill_x=80 address_fill_y=350 address_fill=F0F8FF
address_add_x=338 address_add_y=403
address_text_box="80 330 290 26" address_text_width=200   # about the whole address typed
card_border_x=17 card_border_y=140     # the active subscription's card: its border
card_delete_x=392 card_delete_y=177
delete_confirm_x=330 delete_confirm_y=403   # the delete confirmation's Delete
delete_dialog_x=60 delete_dialog_y=240    # a corner of that dialog's box
back_x=22 back_y=28
orb_x=180 orb_y=150 orb_inactive=C2ADB7   # the connect button: grey without servers
# The grid scrolled to its end: two rows of two tiles, 200 x 190, 10 apart.
tile_x() { echo $((16 + 210 * ($1 % 2))); }
tile_y() { echo $((86 + 210 * ($1 / 2))); }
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
  local file star card
  file=$(shot probe) || return 1
  star=$(pixel "$file" "$(star_x "$1")" "$(star_y "$1")") card=$(pixel "$file" "$(tile_card_x "$1")" "$(tile_card_y "$1")")
  if near "$star" "$card" 12; then echo empty; elif [ -n "$star" ] && [ -n "$card" ] && ! near "$star" "$card" 40; then echo filled; fi
}
# name_width <tile>: the columns of its name, on its own card's colour.
name_width() {
  local file
  file=$(shot probe) || return 1
  # shellcheck disable=SC2046
  ink_width "$file" $(name_box "$1") "$(pixel "$file" "$(tile_card_x "$1")" "$(tile_card_y "$1")")"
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

step "home: a subscription of four servers served on this machine"
# Ports of their own choice: walks of other checkouts on this machine have servers too. The late
# server's port is taken once to learn a free one, then left until the walk opens it again.
start_server "$late_log" "$subscription_server" 0 "$(basename "$subscription_body")"
late_port=$server_port
stop_server "$server_input"
wait_for_file_text "$late_log" "ended"
start_server "$subscription_log" "$subscription_server" 0 "$(basename "$subscription_body")"
subscription_input=$server_input subscription_port=$server_port
vmess_document='{"v":"2","ps":"🇫🇮 Helsinki VMess","add":"127.0.0.1","port":"'$subscription_port'","id":"0c7f4a1e-2b3d-4c5e-8f90-1a2b3c4d5e6f","aid":"0","net":"tcp","type":"none","tls":""}'
{
  echo "vless://6f1c3a52-9f0e-4b6a-8d2e-0a1b2c3d4e5f@127.0.0.1:$subscription_port?type=tcp&security=none#%F0%9F%87%A9%F0%9F%87%AA%20Berlin%20VLESS"
  echo "vmess://$(printf '%s' "$vmess_document" | base64 -w0)"
  echo "ss://$(printf '%s' 'aes-256-gcm:walk-home-password' | base64 -w0)@127.0.0.1:$subscription_port#%F0%9F%87%BA%F0%9F%87%B8%20New%20York%20SS"
  # Last: its failed latency measurements end the first round of them.
  echo "trojan://walk-home-password@127.0.0.1:$late_port?sni=walk.test#%F0%9F%87%B3%F0%9F%87%B1%20Amsterdam%20Trojan"
} | base64 -w0 >"$subscription_body"

step "home: the add sheet's Add Subscription opens the empty subscription list"
wait_for_pixel $orb_x $orb_y $orb_inactive
open_subscription_list
wait_for_pixel $list_add_fill_x $list_add_fill_y $light_primary 24
shot subscriptions-empty >/dev/null

step "subscriptions: the address dialog adds the address typed"
click $list_add_x $list_add_y
sheet_shown
click $((width / 2)) $menu_subscription_y
wait_for_pixel $address_fill_x $address_fill_y $address_fill 6
click $address_field_x $address_field_y
type_keys "http://127.0.0.1:$subscription_port$subscription_path"
# Keys are taken in turn: the text grows until the whole address stands there (its request below
# is the check of its letters).
# shellcheck disable=SC2086
wait_for_ink_width $address_text_box $address_fill -ge $address_text_width
shot subscription-address >/dev/null
click $address_add_x $address_add_y
wait_for_request "$subscription_log" "GET $subscription_path" 1
page_shown
wait_for_pixel $card_border_x $card_border_y $light_primary 40
shot subscription-added >/dev/null

step "home: the four servers as tiles; the one without a latency comes last"
click $back_x $back_y
wait_for_other_pixel $orb_x $orb_y $orb_inactive
scroll_to_tiles
# The first round of measurements ends with the late server's two failed ones.
wait_for_log_count "TCP ping failed for $late_name" 2
for tile in 0 1 2; do tile_shows_latency $tile; done
# shellcheck disable=SC2046
[ "$(colour_width_now $(latency_box 3))" = 0 ] || fail "the last tile shows a latency"
shot home-tiles >/dev/null

step "home: a tap selects the last tile"
click "$(tile_card_x 3)" "$(tile_card_y 3)"
wait_for_other_pixel "$(tile_card_x 3)" "$(tile_card_y 3)" $card_white 6
wait_for_pixel "$(tile_card_x 0)" "$(tile_card_y 0)" $card_white 4
shot home-selected >/dev/null

step "home: the late server opens; its tile's latency test shows a latency"
start_server "$late_log" "$subscription_server" "$late_port" "$(basename "$subscription_body")"
late_input=$server_input
[ "$server_port" = "$late_port" ] || fail "the late server is on $server_port, not $late_port"
click "$(untested_button_x 3)" "$(untested_button_y 3)"
# Measured, the tile moves up among the others: every tile shows a latency.
for tile in 0 1 2 3; do tile_shows_latency $tile; done
shot home-latency >/dev/null

step "home: the last tile starred comes first"
for tile in 0 1 2 3; do star_empty $tile; done
click "$(star_x 3)" "$(star_y 3)"
star_filled 0
for tile in 1 2 3; do star_empty $tile; done
favourite_name_width=$(name_width 0)
if [ "$favourite_name_width" -lt 20 ] || [ "$favourite_name_width" -gt 170 ]; then fail "no name on the first tile"; fi
shot home-favourite >/dev/null

step "home: after a restart the favourite is still starred and first"
tray_menu Up 1
wait_for_exit 0
start_program
wait_for_window
wait_for_pixel "$(pill_x "$home_tab")" "$pill_y" "$light_pill"
wait_for_request "$subscription_log" "GET $subscription_path" 2   # the start's refresh
wait_for_other_pixel $orb_x $orb_y $orb_inactive
scroll_to_tiles
star_filled 0
for tile in 1 2 3; do star_empty $tile; done
wait_until "the favourite's name on the first tile" name_width_near 0 "$favourite_name_width"
# The start's measurements have ended: the grid no longer changes under the next clicks.
for tile in 0 1 2 3; do tile_shows_latency $tile; done
shot home-favourite-kept >/dev/null

step "home: the favourite unstarred, the subscription deleted: the tab is empty again"
click "$(star_x 0)" "$(star_y 0)"
for tile in 0 1 2 3; do star_empty $tile; done
open_subscription_list
wait_for_pixel $card_border_x $card_border_y $light_primary 40
click $card_delete_x $card_delete_y
sheet_shown
wait_for_pixel $delete_dialog_x $delete_dialog_y "$card_white" 4
shot subscription-delete >/dev/null
click $delete_confirm_x $delete_confirm_y
page_shown
wait_for_pixel $list_add_fill_x $list_add_fill_y $light_primary 24
click $back_x $back_y
scroll_at $((width / 2)) 300 -12   # the tab's top, as it was
wait_for_pixel $orb_x $orb_y $orb_inactive
shot home-empty-again >/dev/null

stop_server "$late_input"
stop_server "$subscription_input"
