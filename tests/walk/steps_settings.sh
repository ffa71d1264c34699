# shellcheck shell=bash
# The driven walk's steps on the Settings tab: the theme's segments, and the TUN page, whose MTU
# is saved on its own and read back from the runner's settings file when the page opens again.
# Sourced by driven_walk.sh (its positions and colours); starts and ends on the Home tab, light,
# in English.
# shellcheck disable=SC2154  # width, height, the tabs and colours come from driven_walk.sh

# The Settings tab's controls (English, light): they move with that screen, keep them in step.
theme_segment_y=181
light_segment_x=$((width / 2 - 126)) dark_segment_x=$((width / 2))
tun_entry_x=$((width / 2)) tun_entry_y=388
back_button_x=22 back_button_y=28
# The TUN page: the MTU field, its text's box, and a point of its fill right of the text.
mtu_field_x=$((width / 2)) mtu_field_y=574
mtu_text_box="40 562 160 24"
mtu_fill_x=$((width - 150)) mtu_fill_y=574 mtu_fill=F0F8FF
# Just beneath the message bar's left end, where its shadow falls (the bar is as white as the card
# under it): the MTU card's white without it.
message_probe_x=30 message_probe_y=$((height - 86)) message_probe_card=FFFFFF
runner_settings="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Quorvel/quorvel_settings.json"

tun_page_shown() { wait_for_pixel $mtu_fill_x $mtu_fill_y $mtu_fill 4; }
tun_page_gone() { wait_for_other_pixel $mtu_fill_x $mtu_fill_y $mtu_fill 4; }
open_tun_page() {
  click $tun_entry_x $tun_entry_y
  tun_page_shown
}

step "Settings: the theme's Dark segment, then its Light one"
choose_tab "$settings_tab" "$light_pill"
click $dark_segment_x $theme_segment_y
wait_for_pixel "$bar_probe_x" "$bar_probe_y" "$dark_bar"
wait_for_file_text "$preferences" '"dark"'
shot settings-dark >/dev/null
click $light_segment_x $theme_segment_y
wait_for_pixel "$bar_probe_x" "$bar_probe_y" "$light_bar"
wait_for_file_text "$preferences" '"light"'

step "Settings: the TUN page shows the runner's MTU"
rm -f "$runner_settings"   # the runner's defaults: an MTU of 1500
open_tun_page
shot tun-page >/dev/null
# shellcheck disable=SC2086
default_mtu_width=$(ink_width_now $mtu_text_box $mtu_fill)
[ "$default_mtu_width" -gt 0 ] || fail "no MTU shown"

step "an MTU typed: saved on its own, with its message bar, into the runner's file"
# The bar stays four seconds: watched from the keys on, so that a slow wait cannot miss it.
watch_for_other_pixel $message_probe_x $message_probe_y $message_probe_card
click $mtu_field_x $mtu_field_y
press End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace 6 5 0 0 0
wait_for_file_text "$runner_settings" '"mtu": 65000'
wait_for_watch
shot tun-saved >/dev/null
wait_for_pixel $message_probe_x $message_probe_y $message_probe_card   # the message bar has gone

step "back and in again: the page shows the MTU kept"
click $back_button_x $back_button_y
tun_page_gone
open_tun_page
# shellcheck disable=SC2086
wait_for_ink_width $mtu_text_box $mtu_fill -ge $((default_mtu_width + 5))
shot tun-kept >/dev/null

step "back to the Home tab"
click $back_button_x $back_button_y
tun_page_gone
rm -f "$runner_settings"
choose_tab "$home_tab" "$light_pill"
