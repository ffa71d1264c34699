#!/usr/bin/env bash
# Start-up and use under Wine on a virtual display, side by side in one run: Quorvel.exe (started
# as a returning user: no language question), a Win32 program that paints one frame with GDI, one
# that draws one frame through the toolkit's Direct2D path (benchmarks/startup/*.cpp) and notepad.
# For each, the median of the runs of:
#   window    ms from the process start until its window is mapped
#   content   ms until its pixels are on screen (Quorvel: the shell's tab bar with the Home tab
#             chosen; the others: the box they paint, notepad: its white page)
#   resident  the resident set a second after the content, and the CPU used in the 3 s after that
# Then, in one start of each, the resident set's growth over 1,000 switches (Quorvel: a click on
# the next tab, waiting until the tab bar shows it chosen; the GDI program: a click, waiting until
# its box shows its other colour, the floor of a click's answer; the others: a click, which makes
# the Direct2D program draw again), and Quorvel's frame time on the Home tab with four servers whose
# long flag-and-Cyrillic names scroll. Prints each aim beside its figure. Build the windows preset
# first. Not run by the tests.
#   benchmarks/startup/startup_benchmark.sh [runs] [build folder]   (default: 5, build/windows)
# QUORVEL_BENCHMARK_SWITCHES: how many switches (default 1000); QUORVEL_BENCHMARK_SHOT=<file.png>
# keeps a picture of Quorvel's window at the moment its content counted as shown.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${1:-5}"
build="$(realpath -m "${2:-$root/build/windows}")"
switches="${QUORVEL_BENCHMARK_SWITCHES:-1000}"
for program in "$build/bin/Quorvel.exe" "$build/benchmarks/startup/gdi_one_frame.exe" \
               "$build/benchmarks/startup/d2d_one_frame.exe"; do
  [ -f "$program" ] || { echo "no $program: build the windows preset first" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/setup)" >&2; exit 1; }
export WINEPREFIX="$build/wine-benchmark" WINEDEBUG=-all QUORVEL_NO_DIALOGS=1
# The measurement runs on a virtual display of its own.
if [ -z "${QUORVEL_BENCHMARK_DISPLAY:-}" ]; then
  exec env QUORVEL_BENCHMARK_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$runs" "$build"
fi
scratch="$(mktemp -d)"
watch="$scratch/window_watch"
cc -O2 -o "$watch" "$root/tests/walk/window_watch.c" -lX11

# A persistent server with its service programs up, so that no run pays for them.
"$root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 </dev/null || true
wineserver -p || true
"$root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

preferences_folder="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Quorvel"
# returning_user [more json]: the preferences of someone who chose the language before (and so
# has the device id that the first start stored).
returning_user() {
  mkdir -p "$preferences_folder"
  printf '{"quorvel_locale_code":"en","onboarding_choice_done":true,"device_hwid":"%s"%s}' \
    "$(printf '%064d' 0 | tr 0 b)" "${1:+,$1}" >"$preferences_folder/preferences.json"
}

kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mb() { echo "scale=1; $1 / 1024" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

# Logical positions in Quorvel's client area (442 x 673 at 96 DPI): the tabs' centres in the bar,
# and the selection pill's middle (bottom-relative). Light theme: pill FFD9E4 on a white bar.
tab_x=(74 221 368)
pill_y=-48 pill=FFD9E4 bar=FFFFFF
tab_shown() { echo "${tab_x[$1]},$pill_y,$pill/${tab_x[$2]},$pill_y,$bar"; }
# name|exe (or command)|window name|content check|arguments
programs=(
  "Quorvel.exe|$build/bin/Quorvel.exe|Quorvel|$(tab_shown 1 0)"
  "GDI, one frame|$build/benchmarks/startup/gdi_one_frame.exe|Benchmark GDI|100,140,FF4FA3"
  "Direct2D path, one frame|$build/benchmarks/startup/d2d_one_frame.exe|Benchmark Direct2D|100,140,FF4FA3"
  "notepad|notepad|Untitled - Notepad|100,100,FFFFFF"
)

# launch <exe> <window name> <check>: starts it (from its folder) and waits for window and content;
# sets pid, window_ms, content_ms.
launch() {
  local folder=.
  [ -f "$1" ] && folder="$(dirname "$1")"
  local result
  result=$(cd "$folder" && "$watch" start "$2" 60000 "$3" -- "$root/scripts/wine-run" "$(basename "$1")" \
             2>>"$scratch/program-err.txt" </dev/null) || { echo "$2 showed no content: $result" >&2; return 1; }
  read -r pid window_ms content_ms <<<"$result"
}
# Quorvel.exe ends as a user ends it, with "Exit" from its tray menu (the first icon of Wine's
# system tray); a killed one would leave Wine's COM to slow the next start down.
stop() {
  if [ "$1" = Quorvel ]; then
    xdotool mousemove --sync 13 32 click 3 sleep 0.5 key Up Return
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  sleep 0.5
}
window_id() { xdotool search --name "^$1\$" 2>/dev/null | head -n 1; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

declare -A window_of content_of resident_of cpu_of growth_of
for entry in "${programs[@]}"; do
  IFS='|' read -r label exe name check <<<"$entry"
  windows=() contents=() rss=() cpu=()
  for run in $(seq 1 "$runs"); do
    [ "$name" = Quorvel ] && returning_user
    launch "$exe" "$name" "$check"
    if [ "$name" = Quorvel ] && [ "$run" = 1 ] && [ -n "${QUORVEL_BENCHMARK_SHOT:-}" ]; then
      import -window "$(window_id "$name")" "$QUORVEL_BENCHMARK_SHOT" || true
    fi
    windows+=("$window_ms") contents+=("$content_ms")
    sleep 1
    rss+=("$(kb "$pid" VmRSS)")
    ticks=$(cpu_ticks "$pid")
    sleep 3
    cpu+=($(( ($(cpu_ticks "$pid") - ticks) * 100 / 3 / $(getconf CLK_TCK) )))
    stop "$name"
  done
  window_of[$label]=$(printf '%s\n' "${windows[@]}" | median)
  content_of[$label]=$(printf '%s\n' "${contents[@]}" | median)
  resident_of[$label]=$(printf '%s\n' "${rss[@]}" | median)
  cpu_of[$label]=$(printf '%s\n' "${cpu[@]}" | median)
done

# Growth over the switches, in one start of each after a warm-up of 100.
for entry in "${programs[@]}"; do
  IFS='|' read -r label exe name check <<<"$entry"
  [ "$name" = Quorvel ] && returning_user
  launch "$exe" "$name" "$check"
  id=$(window_id "$name")
  switch() {
    for i in $(seq 1 "$1"); do
      if [ "$name" = Quorvel ]; then
        local to=$(( i % 3 )) from=$(( (i + 2) % 3 ))
        click "$id" "${tab_x[$to]}" 640
        "$watch" wait "$name" 30000 "$(tab_shown "$to" "$from")" >/dev/null ||
          { echo "switch $i to tab $to was not shown" >&2; return 1; }
      elif [ "$name" = "Benchmark GDI" ]; then
        click "$id" 200 400
        "$watch" wait "$name" 30000 "100,140,$([ $(( i % 2 )) = 1 ] && echo 4F7FFF || echo FF4FA3)" >/dev/null ||
          { echo "click $i was not answered" >&2; return 1; }
      else
        click "$id" 200 400
        sleep 0.03
      fi
    done
    sleep 2
  }
  # Quorvel starts on Home: the first switch goes to Settings.
  switch 100
  before=$(kb "$pid" VmRSS)
  started=$(date +%s%N)
  switch "$switches"
  growth_of[$label]=$(( $(kb "$pid" VmRSS) - before ))
  [ "$name" = Quorvel ] && switch_ms=$(( ($(date +%s%N) - started) / 1000000 / switches ))
  [ "$name" = "Benchmark GDI" ] && gdi_click_ms=$(( ($(date +%s%N) - started) / 1000000 / switches ))
  stop "$name"
done

printf '%-26s %10s %11s %12s %8s %16s\n' program "window ms" "content ms" "resident MB" "CPU %" "growth MB/${switches}"
for entry in "${programs[@]}"; do
  IFS='|' read -r label _ <<<"$entry"
  printf '%-26s %10s %11s %12s %8s %16s\n' "$label" "${window_of[$label]}" "${content_of[$label]}" \
    "$(mb "${resident_of[$label]}")" "${cpu_of[$label]}" "$(mb "${growth_of[$label]}")"
done
d2d="Direct2D path, one frame"
printf 'Quorvel content / Direct2D content: %s (aim: 1.15 at most)\n' \
  "$(ratio "${content_of[Quorvel.exe]}" "${content_of[$d2d]}")"
printf 'Quorvel resident - Direct2D resident: %s MB (aim: under 25)\n' \
  "$(mb $(( ${resident_of[Quorvel.exe]} - ${resident_of[$d2d]} )))"
printf 'Quorvel resident - GDI resident: %s MB (both draw through GDI here)\n' \
  "$(mb $(( ${resident_of[Quorvel.exe]} - ${resident_of["GDI, one frame"]} )))"
printf 'Quorvel growth over %s switches: %s MB (aim: under 2)\n' "$switches" "$(mb "${growth_of[Quorvel.exe]}")"
printf 'a switch shown in %s ms on average; the GDI program'"'"'s click answered in %s ms (the floor: clicking and watching cost that); ratio %s\n' \
  "$switch_ms" "$gdi_click_ms" "$(ratio "$switch_ms" "$gdi_click_ms")"
printf 'a switch shown beyond the floor: %s ms (aim: under 100)\n' "$(( switch_ms - gdi_click_ms ))"
printf 'Quorvel CPU at rest: %s %% (aim: 0)\n' "${cpu_of[Quorvel.exe]}"

# The Home tab with four servers whose names scroll: frames drawn and CPU over 10 s.
flags=("🇩🇪" "🇳🇱" "🇫🇮" "🇬🇧")
places=("Германия, Франкфурт-на-Майне, дата-центр Equinix FR5" "Нидерланды, Амстердам, Премиум сервер Science Park"
        "Финляндия, Хельсинки, резервный канал через Эспоо" "Великобритания, Лондон, Докландс, выделенный узел")
servers="" ids=""
for i in 0 1 2 3; do
  [ "$i" = 0 ] || servers+="," ids+=","
  ids+="\\\"bench-$i\\\""
  server=$(printf '{"protocol":"vless","id":"bench-%d","remark":"%s %s","address":"127.0.0.1","port":9,"uuid":"00000000-0000-4000-8000-00000000000%d","security":"none"}' \
             "$i" "${flags[$i]}" "${places[$i]}" "$i")
  servers+="\"${server//\"/\\\"}\""
done
subscription="{\\\"id\\\":\\\"bench\\\",\\\"name\\\":\\\"Benchmark\\\",\\\"url\\\":\\\"http://127.0.0.1:9/\\\",\\\"lastUpdated\\\":\\\"2026-01-01T00:00:00.000\\\",\\\"configIds\\\":[$ids]}"
returning_user "\"xray_configs\":[$servers],\"xray_subscriptions\":[\"$subscription\"],\"xray_active_subscription_id\":\"bench\""
frames="$scratch/frames.txt"
result=$(cd "$build/bin" && QUORVEL_FRAME_TIMES=1 "$watch" start Quorvel 60000 "$(tab_shown 1 0)" -- \
           "$root/scripts/wine-run" Quorvel.exe 2>"$frames" </dev/null)
read -r pid _ <<<"$result"
sleep 5  # the names' first pause is over; they scroll
lines=$(wc -l <"$frames")
ticks=$(cpu_ticks "$pid")
sleep 10
home_cpu=$(( ($(cpu_ticks "$pid") - ticks) * 10 / $(getconf CLK_TCK) ))
sed -n "$((lines + 1)),$(wc -l <"$frames")p" "$frames" | tr -d '\r' | awk '/^frame / { print $2 }' >"$scratch/ms.txt"
id=$(window_id Quorvel)
clicked=$(date +%s%N)
click "$id" "${tab_x[2]}" 640
"$watch" wait Quorvel 30000 "$(tab_shown 2 1)" >/dev/null || true
answered=$(( ($(date +%s%N) - clicked) / 1000000 ))
count=$(wc -l <"$scratch/ms.txt")
if [ "$count" -gt 0 ]; then
  printf 'Home, four scrolling names: %s frames in 10 s, median %s ms, worst %s ms a frame; CPU %s %%; a tab click shown after %s ms\n' \
    "$count" "$(median <"$scratch/ms.txt")" "$(sort -n "$scratch/ms.txt" | tail -n 1)" "$home_cpu" "$answered"
else
  printf 'Home, four scrolling names: no frame times (a build without QUORVEL_FRAME_TIMES); CPU %s %%; a tab click shown after %s ms\n' \
    "$home_cpu" "$answered"
fi
stop Quorvel
