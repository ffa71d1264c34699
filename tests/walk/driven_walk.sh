#!/usr/bin/env bash
# The driven walk: the real Quorvel.exe and app.dll, in a Wine prefix of their own on a virtual
# display of their own, used as a user would (clicks and keys) and checked on the window's pixels
# and the log's lines.
#   tests/walk/driven_walk.sh <windows build folder>
# Pictures, the program's output and its log stay in <build>/walk. The helpers are described at
# the top of walk_helpers.sh.
#
# Further steps: every tests/walk/steps_*.sh file is sourced after the steps below, in name order.
# Each starts and must leave the program as they find it: the window shown, in English, in the
# light theme, on the Home tab, no dialog open. QUORVEL_WALK_STEPS="<name> ..." sources only those
# steps_<name>.sh files (for a quick look at one screen's steps). Positions and colours they may use are set below
# (tab_x, tab_y, pill_x, pill_y, label_box, bar_probe_*, light_*/dark_*).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if [ "${1:-}" != --on-display ]; then
  build="$(realpath "${1:?usage: driven_walk.sh <windows build folder>}")"
  if [ ! -f "$build/bin/Quorvel.exe" ] || [ ! -f "$build/bin/app.dll" ]; then
    echo "build the windows preset first" >&2
    exit 1
  fi
  # shellcheck source=tests/walk/walk_stage.sh
  source "$here/walk_stage.sh"
  stage_walk_program "$build/bin" "$build/walk" "$build/wine-walk"
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display
fi

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# shellcheck source-path=SCRIPTDIR
source "$here/walk_helpers.sh"

# Nothing of the walk outlives it: the prefix's server ends every program of it.
end_wine() {
  wineserver -k >/dev/null 2>&1 || true
  timeout 60 wineserver -w >/dev/null 2>&1 || true
  # Helpers left running (a clipboard owner waits for another owner for ever) end with it.
  jobs -p | xargs -r kill 2>/dev/null || true
  wait 2>/dev/null || true
}
trap end_wine EXIT

step "the walk's prefix is ready, with no preferences of an earlier walk"
end_wine
ready_prefix
# A returning user: the first start's language and onboarding prompts are the home tab's own tests.
returning_user_preferences

# Colours of the two themes: the tab bar's background and its selection pill.
light_bar=FFFFFF dark_bar=17101D
light_pill=FFD9E4 dark_pill=5A3F48
tab_names=(Profile Home Settings)
profile_tab=0 home_tab=1 settings_tab=2

step "start: the window shows the Home tab"
start_program
first_pid=$program_pid
wait_for_window
# Logical positions in the window's client area. The tab bar is the shell's own, at the bottom.
width=$(window_width) height=$(window_height)
tab_x() { echo $(((width * (2 * $1 + 1)) / 6)); }
tab_y=$((height - 38))                        # on the tab's icon
pill_x() { echo $(($(tab_x "$1") - 22)); }    # in the selection pill, beside the icon
pill_y=$((height - 48))
label_box() { echo "$(($(tab_x "$1") - 70)) $((height - 28)) 140 20"; }  # the tab's name
bar_probe_x=4 bar_probe_y=$((height - 6))     # the bar's background, below everything on it
# The Settings tab's controls: they move with that screen, keep them in step with it.
theme_button_x=36 theme_button_y=28           # the app bar's theme button
language_entry_x=$((width / 2)) language_entry_y=300
# The language dialog, centred in the window: its rows.
english_row_x=$((width / 2)) english_row_y=$((height / 2 - 16))
russian_row_x=$((width / 2)) russian_row_y=$((height / 2 + 54))

wait_for_log "XrayClientPlugin registered with registrar"
wait_for_pixel "$(pill_x $home_tab)" $pill_y $light_pill
wait_for_pixel $bar_probe_x $bar_probe_y $light_bar
wait_for_log "Event stream listened"
shot home >/dev/null

# choose_tab <index>: the pill moves under that tab.
choose_tab() {
  click "$(tab_x "$1")" $tab_y
  wait_for_pixel "$(pill_x "$1")" $pill_y "$2"
  local other
  for other in 0 1 2; do
    [ "$other" = "$1" ] || wait_for_other_pixel "$(pill_x "$other")" $pill_y "$2"
  done
}

# A dialog's barrier darkens the whole window, the Settings tab's pill too.
dialog_shown() { wait_for_other_pixel "$(pill_x $settings_tab)" $pill_y "$1" 24; }
dialog_gone() { wait_for_pixel "$(pill_x $settings_tab)" $pill_y "$1"; }

for tab in $profile_tab $settings_tab $home_tab; do
  step "the ${tab_names[$tab]} tab"
  choose_tab "$tab" $light_pill
  shot "tab-${tab_names[$tab],,}" >/dev/null
done

step "Settings: the Language entry opens the language dialog"
choose_tab $settings_tab $light_pill
# shellcheck disable=SC2046
english_label=$(ink_width_now $(label_box $settings_tab) $light_bar)
click $language_entry_x $language_entry_y
dialog_shown $light_pill
shot language-dialog >/dev/null

step "the dialog's Russian row: the tabs are named in Russian"
click $russian_row_x $russian_row_y
dialog_gone $light_pill
# shellcheck disable=SC2046
wait_for_ink_width $(label_box $settings_tab) $light_bar -ge $((english_label + 8))
wait_for_file_text "$preferences" '"ru"'
shot russian >/dev/null

step "the theme button: dark"
click $theme_button_x $theme_button_y
wait_for_pixel $bar_probe_x $bar_probe_y $dark_bar
wait_for_pixel "$(pill_x $settings_tab)" $pill_y $dark_pill
wait_for_file_text "$preferences" '"dark"'
shot dark >/dev/null

step "Alt+F4 hides the window to the tray; the program goes on"
press alt+F4
wait_until "hidden window" window_hidden
kill -0 "$first_pid" 2>/dev/null || fail "the program ended"

step "a second start shows the first one's window again, as it was left, and ends"
run_program  # no arguments: as a user starts it
[ "$program_code" = 0 ] || fail "the second start ended with code $program_code"
program_pid=$first_pid
wait_until "shown window" window_viewable
wait_for_pixel $bar_probe_x $bar_probe_y $dark_bar
wait_for_pixel "$(pill_x $settings_tab)" $pill_y $dark_pill
# shellcheck disable=SC2046
wait_for_ink_width $(label_box $settings_tab) $dark_bar -ge $((english_label + 8))
shot raised >/dev/null

step "back to English and the light theme on the Home tab"
click $language_entry_x $language_entry_y
dialog_shown $dark_pill
click $english_row_x $english_row_y
dialog_gone $dark_pill
click $theme_button_x $theme_button_y
wait_for_pixel $bar_probe_x $bar_probe_y $light_bar
# shellcheck disable=SC2046
wait_for_ink_width $(label_box $settings_tab) $light_bar -le $((english_label + 2))
choose_tab $home_tab $light_pill

for steps in "$here"/steps_*.sh; do
  [ -f "$steps" ] || continue
  name=${steps##*/steps_}
  [ -z "${QUORVEL_WALK_STEPS:-}" ] || [[ " $QUORVEL_WALK_STEPS " == *" ${name%.sh} "* ]] || continue
  # shellcheck disable=SC1090
  source "$steps"
done

step "Exit in the tray menu: the application disconnects and the program ends with 0"
tray_menu Up 1
wait_for_log "Disconnect requested"
wait_for_exit 0
wait_for_log "XrayClientPlugin destructor"
log_lacks "Zone error" || fail "the log holds an uncaught error"
echo "driven walk: passed"
