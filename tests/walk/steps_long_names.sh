# shellcheck shell=bash
# The driven walk's steps with servers named as real ones are: a flag and a long Cyrillic name,
# so that their labels scroll without end. The tabs answer while they scroll, and again after a
# restart with those servers; Connect without a core beside the program (the walk's copy has no
# xray.exe) shows the failure, the button says "Connect" again, and the tabs and the tray menu
# answer. Sourced by driven_walk.sh; starts and ends on an empty Home tab, light, English.
# shellcheck disable=SC2154  # width, height, the tabs and colours come from driven_walk.sh

# shellcheck source=tests/walk/home_places.sh
source "$here/home_places.sh"
long_server="$QUORVEL_WALK_OUT/../tests/walk/walk_subscription_server.exe"
long_body="$QUORVEL_WALK_OUT/long-names-subscription.txt"
long_log="$QUORVEL_WALK_OUT/long-names-server.txt"
long_path=/walk-long-names
error_ok_y=306   # the subscription list's error page: its OK button
first_name_box="24 510 184 22"   # the first tile's name, the tab at its top
connect_label_box="120 240 200 26"   # the connect button's label beneath it, on the page

# The first tile's name moves: two looks a moment apart differ there.
name_box_look() {
  local x y w h look
  read -r x y w h <<<"$first_name_box"
  look=$(convert "$(window_now)" -crop "${w}x$h+$x+$y" +repage -depth 8 rgb:- 2>/dev/null | md5sum) || return 1
  [ "${look%% *}" != d41d8cd98f00b204e9800998ecf8427e ] && echo "$look"   # not the sum of no bytes
}
first_name_moves() {
  local before
  before=$(name_box_look) || return 1
  sleep 0.5
  [ "$before" != "$(name_box_look)" ]
}

step "long names: a subscription of four servers with flags and long Cyrillic names"
start_server "$long_log" "$long_server" 0 "$(basename "$long_body")"
long_input=$server_input long_port=$server_port
long_names_body "$long_port" "$long_body"
wait_for_pixel $orb_x $orb_y $orb_inactive
open_subscription_list
add_subscription_from_empty_list "http://127.0.0.1:$long_port$long_path"
wait_for_request "$long_log" "GET $long_path" 1
page_shown
wait_for_pixel $card_border_x $card_border_y $light_primary 40
click $back_x $back_y
wait_for_other_pixel $orb_x $orb_y $orb_inactive
shot long-names >/dev/null

step "long names: the tabs answer while the names scroll"
wait_until "a scrolling name on the first tile" first_name_moves
for tab in $settings_tab $profile_tab $home_tab; do choose_tab "$tab" $light_pill; done

step "long names: after a restart with those servers the tabs answer while the names scroll"
tray_menu Up 1
wait_for_exit 0
start_program
wait_for_window
wait_for_pixel "$(pill_x "$home_tab")" "$pill_y" "$light_pill"
wait_for_request "$long_log" "GET $long_path" 2   # the start's refresh
wait_for_other_pixel $orb_x $orb_y $orb_inactive
wait_until "a scrolling name on the first tile" first_name_moves
for tab in $settings_tab $profile_tab $home_tab; do choose_tab "$tab" $light_pill; done

step "long names: Connect without a core shows the failure; the button says Connect again"
idle_picture=$(shot long-names-idle) || fail "no picture of the window"
orb_idle=$(pixel "$idle_picture" $orb_x $orb_y)
[ -n "$orb_idle" ] || fail "no colour of the connect button"
# shellcheck disable=SC2086
connect_width=$(ink_width "$idle_picture" $connect_label_box $light_page)
[ "$connect_width" -gt 20 ] || fail "no label beneath the connect button"
click $orb_x $orb_y
wait_for_log "StartXray failed: Executable not found: xray.exe"
wait_for_log "Connection status updated: error"
wait_for_log "Failed to connect to server"
wait_for_pixel $orb_x $orb_y "$orb_idle" 16
# "Connect" again, not the longer "Connecting…"
# shellcheck disable=SC2086
wait_for_ink_width $connect_label_box $light_page -le $((connect_width + 2))
shot long-names-failed >/dev/null

step "long names: after the failure the tabs and the tray menu answer"
for tab in $settings_tab $home_tab; do choose_tab "$tab" $light_pill; done
position=$(tray_icon_position) || fail "no tray window"
# shellcheck disable=SC2086
xdotool mousemove --sync $position click 3 || fail "cannot click the tray icon"
wait_until "tray menu" tray_menu_shown
xdotool key Escape || fail "cannot close the tray menu"
wait_until "tray menu closed" eval '! tray_menu_shown'

step "long names: the subscription deleted: the tab is empty again"
scroll_at $((width / 2)) 300 12   # the grid's end, where no tile covers the message bar's place
open_subscription_list
# The list shows the failed connect's error until its OK takes it away.
click $((width / 2)) $error_ok_y
wait_for_pixel $card_border_x $card_border_y $light_primary 40
click $card_delete_x $card_delete_y
sheet_shown
wait_for_pixel $delete_dialog_x $delete_dialog_y "$card_white" 4
click $delete_confirm_x $delete_confirm_y
page_shown
wait_for_pixel $list_add_fill_x $list_add_fill_y $light_primary 24
click $back_x $back_y
scroll_at $((width / 2)) 300 -12   # the tab's top, as it was
wait_for_pixel $orb_x $orb_y $orb_inactive
stop_server "$long_input"
