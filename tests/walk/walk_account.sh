# shellcheck shell=bash
# The driven walk's account, for the steps that need a signed-in user (sourced by them): the
# fixtures' account backend on this machine (walk_backend.exe, which the program reaches when it
# was started with QUORVEL_TEST_BACKEND set to $backend_address), the Telegram sign-in with a code
# and the sign-out on the Profile tab.
#   start_account_backend <log name> [update]   the backend, writing its requests to
#                                      $QUORVEL_WALK_OUT/<log name> (update: offering a newer version)
#   stop_account_backend
#   start_program_with_backend         the program ended (tray menu) and started again, knowing the
#                                      backend started last
#   sign_in_with_telegram <name>       signed out to signed in; steps and pictures named after <name>
#   sign_out                           on the Profile tab's top, signed in
#   wait_for_backend <"METHOD /path"> [n]   until the backend has answered n such requests
# shellcheck disable=SC2154,SC2034  # width, height, the tabs and colours come from driven_walk.sh

backend_address=""
backend_program="$QUORVEL_WALK_OUT/../tests/walk/walk_backend.exe"
backend_log=""

# The Profile tab's places (English, light): they move with that screen, keep them in step.
card_white=FFFFFF light_page=FFF6FB
profile_probe_x=4 profile_probe_y=$((height - 80))   # the page's background at its left edge
telegram_button_x=155 telegram_button_y=254
telegram_id_x=$((width / 2)) telegram_id_y=343
telegram_send_x=$((width / 2 + 83)) telegram_send_y=400
telegram_code_x=$((width / 2)) telegram_code_y=348
# The header card's sign-out button is there (signed in) or not: the box holds its upper half,
# right of the longest title and above the subtitle.
sign_out_x=$((width - 50)) sign_out_y=112
sign_out_box() { echo "$((sign_out_x - 8)) $((sign_out_y - 12)) 16 14"; }

# backend_count <"METHOD /path">: how many such requests the backend answered.
backend_count() { tr -d '\r' <"$backend_log" 2>/dev/null | grep -cxF -- "$1" || true; }
backend_count_is_at_least() { [ "$(backend_count "$1")" -ge "$2" ]; }
wait_for_backend() { wait_until "${2:-1} request(s) \"$1\" at the backend" backend_count_is_at_least "$1" "${2:-1}"; }

# type_text <digits>: typed into the focused field (type_keys for other characters).
type_text() { xdotool type --window "$walk_window" --delay 40 "$1" 2>/dev/null || fail "cannot type"; }

# A dialog darkens the whole window, the page's own area with it.
tab_dialog_shown() { wait_for_other_pixel $profile_probe_x "$profile_probe_y" $light_page 24; }
tab_dialog_gone() { wait_for_pixel $profile_probe_x "$profile_probe_y" $light_page; }

# On a port of its own choice: walks of other checkouts on this machine have backends too.
start_account_backend() {
  backend_log="$QUORVEL_WALK_OUT/$1"
  start_server "$backend_log" "$backend_program" 0 "${@:2}"
  backend_input=$server_input
  backend_address="http://127.0.0.1:$server_port"
}
stop_account_backend() { stop_server "$backend_input"; }

start_program_with_backend() {
  tray_menu Up 1
  wait_for_exit 0
  export QUORVEL_TEST_BACKEND="$backend_address"
  start_program
  wait_for_window
  wait_for_pixel "$(pill_x "$home_tab")" "$pill_y" "$light_pill"
  wait_for_pixel $profile_probe_x "$profile_probe_y" $light_page
}

sign_in_with_telegram() {
  step "$1: signed out, Continue with Telegram opens the sign-in dialog"
  choose_tab "$profile_tab" "$light_pill"
  # shellcheck disable=SC2046
  wait_for_ink_width $(sign_out_box) $card_white -le 1
  click $telegram_button_x $telegram_button_y
  tab_dialog_shown
  shot "$1-telegram-dialog" >/dev/null

  step "$1: the Telegram id asks for a code"
  click "$telegram_id_x" $telegram_id_y
  type_text 123456789
  click "$telegram_send_x" $telegram_send_y
  wait_for_backend "POST /api/app/tg/request-code"
  shot "$1-telegram-code" >/dev/null

  step "$1: the code from the bot signs in; the account card shows"
  click "$telegram_code_x" $telegram_code_y
  type_text 424242
  press Return
  wait_for_backend "POST /api/app/tg/verify-code"
  tab_dialog_gone
  # shellcheck disable=SC2046
  wait_for_ink_width $(sign_out_box) $card_white -ge 6
}

sign_out() {
  click "$sign_out_x" $sign_out_y
  # shellcheck disable=SC2046
  wait_for_ink_width $(sign_out_box) $card_white -le 1
}
