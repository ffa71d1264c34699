# Profile steps of the driven walk (sourced by driven_walk.sh): the program again, now with the
# fixtures' account backend on this machine; a Telegram sign-in with a code; the account card;
# the support chat, where a message sent appears once; the sign-out.
# shellcheck shell=bash
# shellcheck disable=SC2154  # width, height, the tabs and colours come from driven_walk.sh
# shellcheck source-path=SCRIPTDIR
source "$here/walk_account.sh"

light_bubble=FFD9E4   # the user's bubble: the light theme's primary container

step "profile: the account backend on this machine, and the program again with it"
start_account_backend backend.txt
start_program_with_backend

sign_in_with_telegram profile
wait_for_backend "GET /api/app/hwid"   # the account's devices, asked once per run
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
sign_out
shot profile-signed-out >/dev/null
choose_tab "$home_tab" "$light_pill"

stop_account_backend
