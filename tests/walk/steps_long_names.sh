# shellcheck shell=bash
# The driven walk's steps with servers named as real ones are: a flag and a long Cyrillic name,
# so that their labels scroll without end. The tabs answer while they scroll; Connect without a
# core beside the program (the walk's copy has no xray.exe) shows the failure, the button says
# "Connect" again, and the tabs and the tray menu answer. Sourced by driven_walk.sh after the home
# steps (their places, from home_places.sh); starts and ends on an empty Home tab, light, English.
# shellcheck disable=SC2154  # width, height, the tabs and colours come from driven_walk.sh

long_body="$QUORVEL_WALK_OUT/long-names-subscription.txt"
long_log="$QUORVEL_WALK_OUT/long-names-server.txt"
long_path=/walk-long-names
error_ok_y=346   # the subscription list's error page: its OK button

step "long names: a subscription of four servers with flags and long Cyrillic names"
start_server "$long_log" "$subscription_server" 0 "$(basename "$long_body")"
long_input=$server_input long_port=$server_port
for name in "🇩🇪 Германия, Франкфурт-на-Майне, дата-центр №1" "🇳🇱 Нидерланды, Амстердам, резервный узел" \
            "🇫🇮 Финляндия, Хельсинки, быстрый канал" "🇺🇸 Соединённые Штаты, Нью-Йорк, Манхэттен"; do
  printf 'vless://6f1c3a52-9f0e-4b6a-8d2e-0a1b2c3d4e5f@127.0.0.1:%s?type=tcp&security=none#%s\n' "$long_port" \
    "$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$name")"
done | base64 -w0 >"$long_body"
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
for tab in $settings_tab $profile_tab $home_tab; do choose_tab "$tab" $light_pill; done

step "long names: Connect without a core shows the failure; the button says Connect again"
orb_idle=$(pixel "$(shot long-names-idle)" $orb_x $orb_y)
[ -n "$orb_idle" ] || fail "no colour of the connect button"
click $orb_x $orb_y
wait_for_log "StartXray failed: Executable not found: xray.exe"
wait_for_log "Connection status updated: error"
wait_for_log "Failed to connect to server"
wait_for_pixel $orb_x $orb_y "$orb_idle" 16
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
