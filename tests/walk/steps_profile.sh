# Profile steps of the driven walk (sourced by driven_walk.sh): the program again, now with the
# fixtures' account backend on this machine; a Telegram sign-in with a code; the account card;
# the support chat, where a message sent appears once; the sign-out.
# shellcheck shell=bash

backend_log="$QUORVEL_WALK_OUT/backend.txt"
backend_program="$QUORVEL_WALK_OUT/../tests/walk/walk_backend.exe"
card_white=FFFFFF light_page=FFF6FB
profile_probe_x=4 profile_probe_y=$((height - 80))   # the page's background at its left edge
light_bubble=FFD9E4   # the user's bubble: the light theme's primary container

# backend_count <"METHOD /path">: how many such requests the backend answered.
backend_count() { tr -d '\r' <"$backend_log" 2>/dev/null | grep -cxF -- "$1" || true; }
backend_count_is_at_least() { [ "$(backend_count "$1")" -ge "$2" ]; }
wait_for_backend() { wait_until "${2:-1} request(s) \"$1\" at the backend" backend_count_is_at_least "$1" "${2:-1}"; }

# type_text <text>: typed into the focused field.
type_text() { xdotool type --window "$walk_window" --delay 40 "$1" 2>/dev/null || fail "cannot type"; }

# The page's own area (not the tab bar) is darkened by a dialog of the tab.
tab_dialog_shown() { wait_for_other_pixel $profile_probe_x $profile_probe_y $light_page 24; }
tab_dialog_gone() { wait_for_pixel $profile_probe_x $profile_probe_y $light_page; }

# The header card's sign-out button is there (signed in) or not: the box holds its upper half,
# right of the longest title and above the subtitle.
sign_out_x=$((width - 50)) sign_out_y=112
sign_out_box() { echo "$((sign_out_x - 8)) $((sign_out_y - 12)) 16 14"; }

step "profile: the account backend on this machine, and the program again with it"
[ -f "$backend_program" ] || fail "build the windows preset first ($backend_program is missing)"
# On a port of its own choice: walks of other checkouts on this machine have backends too.
exec {backend_input}> >(exec /usr/lib/wine/wine64 "$backend_program" 0 >"$backend_log" 2>&1)
wait_for_file_text "$backend_log" "listening "
backend_port="$(tr -d '\r' <"$backend_log" | sed -n 's/^listening \([0-9][0-9]*\)$/\1/p' | head -n 1)"
[ -n "$backend_port" ] || fail "the account backend named no port: $(head -c 300 "$backend_log")"
tray_menu Up 1
wait_for_exit 0
export QUORVEL_TEST_BACKEND="http://127.0.0.1:$backend_port"
start_program
wait_for_window
wait_for_pixel "$(pill_x $home_tab)" $pill_y $light_pill
wait_for_pixel $profile_probe_x $profile_probe_y $light_page

step "profile: signed out, Continue with Telegram opens the sign-in dialog"
choose_tab $profile_tab $light_pill
# shellcheck disable=SC2046
wait_for_ink_width $(sign_out_box) $card_white -le 1
click 155 254
tab_dialog_shown
shot profile-telegram-dialog >/dev/null

step "profile: the Telegram id asks for a code"
click $((width / 2)) 307
type_text 123456789
click $((width / 2 + 83)) 364
wait_for_backend "POST /api/app/tg/request-code"
shot profile-telegram-code >/dev/null

step "profile: the code from the bot signs in; the account card shows"
click $((width / 2)) 312
type_text 424242
press Return
wait_for_backend "POST /api/app/tg/verify-code"
tab_dialog_gone
# shellcheck disable=SC2046
wait_for_ink_width $(sign_out_box) $card_white -ge 6
wait_for_backend "GET /api/app/hwid"
shot profile-signed-in >/dev/null

step "profile: the support chat opens on an empty thread"
click $((width / 2)) 525
wait_for_backend "GET /api/app/support/thread"
wait_for_backend "GET /api/app/support/messages"
shot support-empty >/dev/null

step "support: a message sent appears once"
input_y=$((height - 110))
click $((width / 2)) $input_y
type_text "Hello from the walk"
press Return
wait_for_backend "POST /api/app/support/messages"
wait_for_pixel $((width - 30)) 100 $light_bubble
# Two polls after the send: the message is still listed once.
polls=$(backend_count "GET /api/app/support/messages")
wait_for_backend "GET /api/app/support/messages" $((polls + 2))
[ "$(backend_count "POST /api/app/support/messages")" = 1 ] || fail "the message went out more than once"
wait_for_pixel $((width - 30)) 100 $light_bubble
wait_for_pixel $((width - 30)) 165 $light_page
shot support-sent >/dev/null

step "support: back to the profile, sign out"
click 22 28
# shellcheck disable=SC2046
wait_for_ink_width $(sign_out_box) $card_white -ge 6
click $sign_out_x $sign_out_y
# shellcheck disable=SC2046
wait_for_ink_width $(sign_out_box) $card_white -le 1
shot profile-signed-out >/dev/null
choose_tab $home_tab $light_pill

exec {backend_input}>&-
