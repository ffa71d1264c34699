# shellcheck shell=bash
# What the benchmarks that run the real Quorvel.exe under Wine share: the preferences of a
# returning user (with servers), the process that owns a window, the CPU and memory of a process,
# the Wine server of the prefix, the X server of the display, and medians. Sourced with WINEPREFIX
# set.

preferences_folder="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Quorvel"

# returning_user [more json]: the preferences of someone who chose the language before (and so
# has the device id that the first start stored), and nothing else of an earlier start.
returning_user() {
  rm -rf "$preferences_folder"
  mkdir -p "$preferences_folder"
  printf '{"quorvel_locale_code":"en","onboarding_choice_done":true,"device_hwid":"%s"%s}' \
    "$(printf '%064d' 0 | tr 0 b)" "${1:+,$1}" >"$preferences_folder/preferences.json"
}

# servers_json <remark>...: the preferences' part that holds these servers, in an active
# subscription of their own (its address answers nothing).
servers_json() {
  local servers="" ids="" i=0 remark server
  for remark in "$@"; do
    [ "$i" = 0 ] || servers+="," ids+=","
    ids+="\\\"bench-$i\\\""
    server=$(printf '{"protocol":"vless","id":"bench-%d","remark":"%s","address":"127.0.0.1","port":9,"uuid":"00000000-0000-4000-8000-00000000000%d","security":"none"}' \
               "$i" "$remark" "$i")
    servers+="\"${server//\"/\\\"}\""
    i=$((i + 1))
  done
  local subscription="{\\\"id\\\":\\\"bench\\\",\\\"name\\\":\\\"Benchmark\\\",\\\"url\\\":\\\"http://127.0.0.1:9/\\\",\\\"lastUpdated\\\":\\\"2026-01-01T00:00:00.000\\\",\\\"configIds\\\":[$ids]}"
  printf '"xray_configs":[%s],"xray_subscriptions":["%s"],"xray_active_subscription_id":"bench"' "$servers" "$subscription"
}

# Four servers named as real ones are: a flag and a long Cyrillic name, wider than their tiles.
long_names=("🇩🇪 Германия, Франкфурт-на-Майне, дата-центр Equinix FR5"
            "🇳🇱 Нидерланды, Амстердам, Премиум сервер Science Park"
            "🇫🇮 Финляндия, Хельсинки, резервный канал через Эспоо"
            "🇬🇧 Великобритания, Лондон, Докландс, выделенный узел")
# Four that fit their tiles.
short_names=("🇩🇪 Берлин" "🇳🇱 Амстердам" "🇫🇮 Хельсинки" "🇬🇧 Лондон")

# window_pid <window name>: the process that owns the window (Wine names it on the X window).
window_pid() {
  local id
  id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)
  [ -n "$id" ] && xdotool getwindowpid "$id" 2>/dev/null
}

# kb <pid> <field>: a figure of /proc/<pid>/status in kB (VmRSS, VmHWM); mb <kB>: in MB.
kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
mb() { echo "scale=1; $1 / 1024" | bc -l; }

# median: of the numbers on standard input, one a line; "-" for none.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }

# cpu_ticks <pid>: the user and system time the process has used, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# wine_server_pid: the Wine server of $WINEPREFIX (each prefix has its own).
wine_server_pid() {
  local folder pid
  # The server works in a folder named after the prefix's device and inode.
  folder="server-$(stat -c '%D' "$WINEPREFIX" | sed 's/^0*//')-$(printf '%x' "$(stat -c '%i' "$WINEPREFIX")")"
  for pid in $(pgrep -x 'wineserver(64)?'); do
    case "$(readlink "/proc/$pid/cwd" 2>/dev/null)" in
      */"$folder") echo "$pid"; return 0 ;;
    esac
  done
  return 1
}

# x_server_pid: the X server of $DISPLAY.
x_server_pid() {
  local number="${DISPLAY#:}"
  number="${number%%.*}"
  pgrep -f "^Xvfb :$number( |\$)" | head -n 1
}
