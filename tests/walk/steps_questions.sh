# shellcheck shell=bash
# The driven walk's steps on what must be answered and what stands over controls: a first start
# (the language and first-run questions unanswered in the preferences) with a newer version on
# offer. Escape keeps each question, and the update banner beneath them takes no click. Sourced
# by driven_walk.sh (its positions and colours); starts and ends on the Home tab, light, in
# English, no dialog open.
# shellcheck disable=SC2154  # width, height, the tabs and colours come from driven_walk.sh
# shellcheck source-path=SCRIPTDIR
source "$here/walk_account.sh"

# Places of the first start's questions and of the Home tab (English, light, 442 x 673): they move
# with those screens, keep them in step.
first_english_x=$((width / 2)) first_english_y=$((height / 2 + 18))   # the language question's English row
client_answer_x=$((width / 2)) client_answer_y=$((height / 2 + 20))  # the first-run choice's "As a Universal Client"
subscriber_fill_x=90 subscriber_fill_y=$((height / 2 + 68))          # its "As a Quorvel Subscriber" button
banner_probe_x=4 banner_probe_y=66         # the banner's background at its left end, below the app bar
light_banner=FFE6F3
banner_update_x=$((width - 174)) banner_update_y=84
banner_cancel_x=$((width - 66)) banner_cancel_y=84
light_page=FFF6FB light_primary=FF4FA3
page_probe_x=4 page_probe_y=300    # the page's background, darkened by a dialog's or a sheet's barrier
barrier_shown() { wait_for_other_pixel $page_probe_x $page_probe_y $light_page 24; }
barrier_gone() { wait_for_pixel $page_probe_x $page_probe_y $light_page; }

preferences_hold() { grep -qF -- "$1" "$preferences"; }

step "questions: a first start with a newer version on offer shows the language question over the banner"
start_account_backend questions-backend.txt update
tray_menu Up 1
wait_for_exit 0
sed -i -E 's/"(quorvel_locale_code|onboarding_choice_done)":("[^"]*"|true|false),?//g; s/,}/}/' "$preferences"
preferences_hold quorvel_locale_code && fail "the language is still stored"
export QUORVEL_TEST_BACKEND="$backend_address"
start_program
wait_for_window
wait_for_backend "GET /api/app/latest"
barrier_shown
shot first-start-question >/dev/null

step "questions: Escape and a click on the banner leave the language question open; English is stored"
press Escape
click $banner_update_x $banner_update_y
shot first-start-after-escape >/dev/null
preferences_hold quorvel_locale_code && fail "a language was stored"
# Taken in turn: the row is clicked in the question that Escape left open.
click $first_english_x $first_english_y
wait_for_file_text "$preferences" '"quorvel_locale_code":"en"'

step "questions: Escape leaves the first-run choice open; its answer is stored"
wait_for_pixel $subscriber_fill_x "$subscriber_fill_y" $light_primary 24
shot first-run-choice >/dev/null
press Escape
click $client_answer_x $client_answer_y
wait_for_file_text "$preferences" '"onboarding_choice_done":true'
barrier_gone

step "questions: the banner took no click beneath them: it is still offered, its Cancel ends it"
wait_for_pixel $banner_probe_x $banner_probe_y $light_banner 4
shot update-banner >/dev/null
click $banner_cancel_x $banner_cancel_y
wait_for_pixel $banner_probe_x $banner_probe_y $light_page 4
[ "$(backend_count "GET /Quorvel-99.0.0.exe")" = 0 ] || fail "the update was downloaded"

stop_account_backend
