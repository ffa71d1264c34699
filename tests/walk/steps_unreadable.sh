# shellcheck shell=bash
# The driven walk's steps of a start whose preference file cannot be read (a folder stands in its
# place, as nothing opens it, even for root): the program says so in a message bar, asks nothing
# and leaves the folder as it is; with the file back the next start reads it. Sourced by
# driven_walk.sh; starts and ends on the Home tab, light, in English, no dialog open.
# shellcheck disable=SC2154  # width, height, the tabs and colours come from driven_walk.sh
# shellcheck source-path=SCRIPTDIR
# shellcheck source=tests/walk/home_places.sh
source "$here/home_places.sh"

kept_preferences="$QUORVEL_WALK_OUT/preferences-kept.json"

step "unreadable settings: a start with a folder in place of the preference file tells so and asks nothing"
tray_menu Up 1
wait_for_exit 0
mv "$preferences" "$kept_preferences"
mkdir "$preferences"
start_program
wait_for_window
# The message bar (three lines of text) lifts the Home tab's add button off its place at rest
# while it stays (twelve seconds).
watch_for_other_pixel $add_fill_x $add_button_y $light_primary 24
wait_for_log "preferences.json exists but cannot be read"
wait_for_log "Told the user that the settings could not be read"
wait_for_watch
shot unreadable-settings >/dev/null
wait_for_pixel $bar_probe_x $bar_probe_y $light_bar  # no question's barrier over the window
[ "$(log_count "Told the user that the settings could not be read")" = 1 ] || fail "told more than once"
[ -d "$preferences" ] || fail "the folder in place of the preference file was changed"

step "unreadable settings: the bar goes; with the file back the next start reads it"
wait_for_button_at_rest $add_fill_x $add_button_y $lifted_add_y $light_primary
tray_menu Up 1
wait_for_exit 0
rmdir "$preferences"
mv "$kept_preferences" "$preferences"
start_program
wait_for_window
wait_for_pixel "$(pill_x $home_tab)" $pill_y $light_pill
wait_for_pixel $bar_probe_x $bar_probe_y $light_bar
wait_for_log "Event stream listened"
