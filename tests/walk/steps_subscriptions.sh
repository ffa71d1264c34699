# shellcheck shell=bash
# The driven walk's steps of a server added by hand: text without a server, pasted on the add
# screen and refused there; a share link that the walk put on the clipboard, pasted on the add
# screen (from the Home tab's add sheet) and added; its tile; its details, whose share link is
# copied to the clipboard; the pasted link's subscription details, whose address is selected and
# copied with the keys and with the context menu; its Set Active pressed again and again, whose
# message bars, queued, lift the Home tab's add button, which a click there opens; the log viewer
# of a signed-in user, cleared after its confirmation. Sourced by driven_walk.sh; starts and ends
# on the Home tab, light, in English, signed out.
# shellcheck disable=SC2154  # width, height, the tabs and colours come from driven_walk.sh
# shellcheck source-path=SCRIPTDIR
source "$here/walk_account.sh"
# shellcheck source=tests/walk/home_places.sh
source "$here/home_places.sh"

pasted_secret=walk-paste-secret
pasted_link="trojan://$pasted_secret@127.0.0.1:47843?sni=walk.test#Walk%20Paste%20Trojan"
clipboard_file="$QUORVEL_WALK_OUT/clipboard.txt"
log_before_clear="$QUORVEL_WALK_OUT/quorvel-before-clear.log"

# Positions and colours of the add screen, the details and the log viewer (English, light,
# 442 x 673; the Home tab's in home_places.sh): they move with those screens, keep them in step.
lifted_add_x=398                       # in the add button lifted above a shown message bar, beside it at rest
paste_x=388 paste_y=251                # the link field's paste button
submit_x=220 submit_empty_y=332 submit_filled_y=354   # Add, below the field of one or three lines
submit_probe_x=30
orb_x=180 orb_y=150 orb_ready=FF3D6E   # the connect button, coloured with servers to connect to
tile_details_x=40 tile_details_y=441   # the first tile's details button, the tab at its top
tile_card_x=60 tile_card_y=470
details_icon_x=40 details_icon_y=96 details_icon=F5E9F7   # the header's protocol box (Trojan's purple)
copy_x=392 copy_y=481                  # the share link's copy button
logs_entry_x=$((width / 2)) logs_entry_y=585   # the Profile tab's Logs entry, signed in
clear_x=$((width - 23)) clear_y=28     # the log viewer's Clear logs button
clear_confirm_x=334 clear_confirm_y=375   # its confirmation's Clear
clear_fill_x=306 clear_fill_y=375         # that button's fill, right of its text
log_box_x=14 log_box_y=300 log_box=FFF1F8   # the box of the lines, faintly tinted
list_card_x=120 list_card_y=160        # the subscription list's first card, away from its buttons
details_card_x=20 details_card_y=250   # the details' basic card (the list's page there)
details_url_x=200 details_url_y=181    # the first line of the address
details_url_box() { echo 150 172 270 50; }   # the address's lines
selection_x=300 selection_y=174 selection=FFB9DA   # above the address's letters: selected, its colour
details_divider_y=232                  # the line under the address's row
menu_item_dx=40 menu_copy_dy=21 menu_select_all_dy=62   # a context menu's rows below the click
set_active_x=$((width - 28)) set_active_y=28   # the details' Set Active button

# A dialog over the whole window darkens the tab bar too.
window_dialog_shown() { wait_for_other_pixel "$bar_probe_x" "$bar_probe_y" "$light_bar" 24; }
window_dialog_gone() { wait_for_pixel "$bar_probe_x" "$bar_probe_y" "$light_bar"; }
selection_shown() { wait_for_pixel $selection_x $selection_y $selection 24; }
selection_gone() { wait_for_pixel $selection_x $selection_y "$card_white" 4; }
# A context menu opened at the address covers the line under the address's row.
menu_shown() { wait_for_pixel $((details_url_x + 50)) $details_divider_y "$card_white" 2; }
menu_gone() { wait_for_other_pixel $((details_url_x + 50)) $details_divider_y "$card_white" 2; }

# own_clipboard <text>: the X clipboard holds the text (its owner ends when another takes it).
clipboard_owner=""
own_clipboard() {
  [ -z "$clipboard_owner" ] || kill "$clipboard_owner" 2>/dev/null || true
  printf '%s' "$1" >"$clipboard_file"
  xclip -quiet -selection clipboard -i "$clipboard_file" >/dev/null 2>&1 &
  clipboard_owner=$!
  wait_until "the walk's text on the clipboard" clipboard_is "$1"
}
# The log holds none of the lines it held before the clear: written after it, if any.
log_cleared() { [ -f "$(walk_log)" ] && ! grep -qFxf "$log_before_clear" "$(walk_log)"; }

clipboard_is() { cmp -s <(timeout 5 xclip -o -selection clipboard 2>/dev/null) <(printf '%s' "$1"); }

step "subscriptions: a share link on the clipboard; the Home tab's add sheet opens the add screen"
command -v xclip >/dev/null || fail "xclip is missing (scripts/setup installs it)"
# A message bar of an earlier step lifts the add button: the click is for the button at rest.
wait_for_button_at_rest $add_fill_x $add_button_y $lifted_add_y $light_primary
own_clipboard "$pasted_link"
click $add_button_x $add_button_y
sheet_shown
click $((width / 2)) $sheet_config_y
wait_for_pixel $submit_probe_x $submit_empty_y $light_primary 24
shot add-config-empty >/dev/null

step "add screen: pasted text without a server shows why, stays, and stores nothing"
# Typed, not pasted: keys and the click after them are taken in their order.
click $((width / 2)) $paste_y
type_keys "walk no server in this text"
added_before=$(log_count "Subscription added")
click $submit_x $submit_empty_y
wait_for_log "No servers found in the content for Manual Subscription"
# The error's line stands between the field and Add, which moves down.
wait_for_other_pixel $submit_probe_x $submit_empty_y $light_primary 24
[ "$(log_count "Subscription added")" = "$added_before" ] || fail "text without a server was stored"
shot add-config-no-server >/dev/null

step "add screen: the paste button fills in the link from the clipboard"
click $paste_x $paste_y
wait_for_pixel $submit_probe_x $submit_filled_y $light_primary 24
shot add-config-pasted >/dev/null
own_clipboard "walk: nothing copied yet"

step "add screen: Add adds the link as a server of its own; its tile on the Home tab"
click $submit_x $submit_filled_y
wait_for_pixel $orb_x $orb_y $orb_ready 40
wait_for_pixel $tile_card_x $tile_card_y "$card_white" 4
wait_for_log "Adding config as subscription: trojan"
log_lacks "$pasted_secret" || fail "the log holds the share link"
shot home-pasted-server >/dev/null

step "the tile's details button: the server's details with its share link"
click $tile_details_x $tile_details_y
wait_for_pixel $details_icon_x $details_icon_y $details_icon 12
shot config-details >/dev/null

step "details: the copy button puts exactly the share link shown on the clipboard"
click $copy_x $copy_y
wait_until "the share link on the clipboard" clipboard_is "$pasted_link"
shot config-copied >/dev/null
click $back_x $back_y
wait_for_pixel $orb_x $orb_y $orb_ready 40

step "subscriptions: the pasted link's card opens its details with the address"
own_clipboard "walk: nothing copied yet"
open_subscription_list
# The list shows its cards: an earlier failed refresh of the sign-in's subscription is not its own.
wait_for_pixel $card_border_x $card_border_y $light_primary 40
shot subscriptions-pasted >/dev/null
click $list_card_x $list_card_y
wait_for_pixel $details_card_x $details_card_y "$card_white" 4
# shellcheck disable=SC2046
wait_for_ink_width $(details_url_box) "$card_white" -ge 200
shot subscription-details-url >/dev/null

step "subscription details: a click in the address, Ctrl+A and Ctrl+C copy the whole address"
click $details_url_x $details_url_y
press ctrl+a
selection_shown
shot subscription-details-url-selected >/dev/null
press ctrl+c
wait_until "the address on the clipboard" clipboard_is "$pasted_link"

step "subscription details: a right click's Copy copies the selection"
own_clipboard "walk: nothing copied yet"
click $((details_url_x + 30)) $((details_url_y + 15))   # elsewhere in it: the selection goes
selection_gone
click $details_url_x $details_url_y 3
menu_shown
shot subscription-details-menu >/dev/null
click $((details_url_x + menu_item_dx)) $((details_url_y + menu_select_all_dy))
menu_gone
selection_shown
click $details_url_x $details_url_y 3
menu_shown
click $((details_url_x + menu_item_dx)) $((details_url_y + menu_copy_dy))
menu_gone
wait_until "the address on the clipboard" clipboard_is "$pasted_link"

step "subscription details: Set Active pressed again and again queues a message bar for each press"
# Queued, the bars stand one after the other, four seconds each: a minute of bars, which a loaded
# machine cannot outrun on the way back to the Home tab (a single bar of a few seconds it can).
click_repeatedly $set_active_x $set_active_y 15

step "home: the add button lifted above the message bars opens its sheet"
click $back_x $back_y
wait_for_pixel $card_border_x $card_border_y $light_primary 40
click $back_x $back_y
wait_for_pixel $orb_x $orb_y $orb_ready 40
wait_for_pixel $add_fill_x $lifted_add_y $light_primary 24
click $lifted_add_x $lifted_add_y
sheet_shown
shot add-sheet-over-message >/dev/null
press Escape
page_shown

step "logs: the account backend again; signed in, the Profile tab lists the Logs entry"
start_account_backend backend-logs.txt
start_program_with_backend   # the backend is on a port of its own choice
sign_in_with_telegram logs
# The sign-in's own subscription has been tried (the backend serves none) and logged.
wait_for_backend "GET /subscription"
wait_for_log "Failed to load subscription: 404"

step "profile: the Logs entry opens the log viewer with the log's lines"
click "$logs_entry_x" $logs_entry_y
wait_for_pixel $log_box_x $log_box_y $log_box 2
log_lacks "Zone error" || fail "the log holds an uncaught error"
log_lacks "$pasted_secret" || fail "the log holds the share link"
grep -v '^[[:space:]]*$' "$(walk_log)" >"$log_before_clear" || fail "the log is empty"
shot logs >/dev/null

step "logs: Clear logs asks first; Clear empties the log file and the viewer"
click $clear_x $clear_y
window_dialog_shown
wait_for_pixel $clear_fill_x $clear_fill_y $light_primary 24
shot logs-clear-dialog >/dev/null
click $clear_confirm_x $clear_confirm_y
window_dialog_gone
wait_until "a log file without the lines from before the clear" log_cleared
wait_for_pixel $log_box_x $log_box_y "$light_page" 2
shot logs-cleared >/dev/null

step "logs: back on the Profile tab, signed out, on the Home tab"
click $back_x $back_y
# shellcheck disable=SC2046
wait_for_ink_width $(sign_out_box) "$card_white" -ge 6
sign_out
choose_tab "$home_tab" "$light_pill"
stop_account_backend
[ -z "$clipboard_owner" ] || kill "$clipboard_owner" 2>/dev/null || true
