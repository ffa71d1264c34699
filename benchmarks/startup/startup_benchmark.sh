#!/usr/bin/env bash
# Start-up and use under Wine on a virtual display, side by side in one run, with a persistent
# Wine server (started first and checked to stay): Quorvel.exe (started as a returning user: no
# language question), a Win32 program that paints one frame with GDI (benchmarks/startup/
# gdi_one_frame.cpp) and notepad, the anchors. The rounds are interleaved (Quorvel, GDI, notepad,
# then again), so that a change of the machine's load reaches all three. For each, the median of
# the rounds of:
#   window    ms from the process start until its window is mapped
#   content   ms until its pixels are on screen (Quorvel: the Home tab's content, the connect
#             button and the smart-connect card, with the tab bar showing Home chosen; GDI: the
#             box it paints; notepad: its white page)
#   resident  the resident set of the process that owns the window a second after the content,
#             and the CPU it used in the 3 s after that
# Then, in one start of each, the resident set's growth over 1,000 switches (Quorvel: a click on
# the next tab, waiting until the tab bar shows it chosen; the GDI program: a click, waiting until
# its box shows its other colour, the floor of a click's answer; notepad: a click), and Quorvel's
# frame time on the Home tab with four servers whose long flag-and-Cyrillic names scroll. Prints
# Quorvel's ratios to the anchors beside their aims. Build the windows preset first. Not run by the
# tests.
#   benchmarks/startup/startup_benchmark.sh [rounds] [build folder]   (default: 5, build/windows)
# QUORVEL_BENCHMARK_SWITCHES: how many switches (default 1000); QUORVEL_BENCHMARK_SHOT=<file.png>
# keeps a picture of Quorvel's window at the moment its content counted as shown.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${1:-5}"
build="$(realpath -m "${2:-$root/build/windows}")"
switches="${QUORVEL_BENCHMARK_SWITCHES:-1000}"
for program in "$build/bin/Quorvel.exe" "$build/benchmarks/startup/gdi_one_frame.exe"; do
  [ -f "$program" ] || { echo "no $program: build the windows preset first" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/setup)" >&2; exit 1; }
export WINEPREFIX="$build/wine-benchmark" WINEDEBUG=-all QUORVEL_NO_DIALOGS=1
# The measurement runs on a virtual display of its own.
if [ -z "${QUORVEL_BENCHMARK_DISPLAY:-}" ]; then
  exec env QUORVEL_BENCHMARK_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$runs" "$build"
fi
# shellcheck source=benchmarks/program_under_wine.sh
source "$root/benchmarks/program_under_wine.sh"
scratch="$(mktemp -d)"
watch="$scratch/window_watch"
cc -O2 -o "$watch" "$root/tests/walk/window_watch.c" -lX11
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

# A persistent server with its service programs up, so that no start pays for Wine's own boot.
# The prefix is made first (that starts a server of its own, which must be gone before the
# persistent one can start).
"$root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 </dev/null || true
wineserver -k >/dev/null 2>&1 || true
wineserver -w
wineserver -p || { echo "the persistent Wine server did not start" >&2; exit 1; }
server=$(wine_server_pid) || { echo "no Wine server runs for $WINEPREFIX" >&2; exit 1; }
"$root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 </dev/null || true
sleep 5  # longer than a server without clients lingers
[ "$(wine_server_pid)" = "$server" ] || { echo "the persistent Wine server did not stay" >&2; exit 1; }
echo "a persistent Wine server stays (pid $server); $(uptime)"

ratio() { echo "scale=2; $1 / $2" | bc -l; }

# Logical positions in Quorvel's client area (442 x 673 at 96 DPI): the tabs' centres in the bar,
# and the selection pill's middle (bottom-relative). Light theme: pill FFD9E4 on a white bar.
tab_x=(74 221 368)
pill_y=-48 pill=FFD9E4 bar=FFFFFF
tab_shown() { echo "${tab_x[$1]},$pill_y,$pill/${tab_x[$2]},$pill_y,$bar"; }
# The Home tab's content without servers: the connect button (grey: nothing to connect to) and
# the smart-connect card beneath it, with the tab bar showing Home chosen.
home_content="$(tab_shown 1 0)/180,150,C2ADB7,24/376,341,7D7275,24/250,365,FFFFFF,4"
# name|exe (or command)|window name|content check
programs=(
  "Quorvel.exe|$build/bin/Quorvel.exe|Quorvel|$home_content"
  "GDI, one frame|$build/benchmarks/startup/gdi_one_frame.exe|Benchmark GDI|100,140,FF4FA3"
  "notepad|notepad|Untitled - Notepad|100,100,FFFFFF"
)

# launch <exe> <window name> <check>: starts it (from its folder) and waits for window and content;
# sets pid (of the command started), owner (of the process that owns the window: notepad is
# started by Wine's start.exe), window_ms, content_ms.
launch() {
  local folder=.
  [ -f "$1" ] && folder="$(dirname "$1")"
  local result
  result=$(cd "$folder" && "$watch" start "$2" 60000 "$3" -- "$root/scripts/wine-run" "$(basename "$1")" \
             2>>"$scratch/program-err.txt" </dev/null) || { echo "$2 showed no content: $result" >&2; return 1; }
  read -r pid window_ms content_ms <<<"$result"
  owner=$(window_pid "$2") || { echo "no process owns the window \"$2\"" >&2; return 1; }
}
# Quorvel.exe ends as a user ends it, with "Exit" from its tray menu (the first icon of Wine's
# system tray); a killed one would leave Wine's COM to slow the next start down.
stop() {
  if [ "$1" = Quorvel ]; then
    xdotool mousemove --sync 13 32 click 3 sleep 0.5 key Up Return
    for _ in $(seq 1 300); do kill -0 "$owner" 2>/dev/null || break; sleep 0.1; done
  fi
  local process
  for process in "$owner" "$pid"; do
    kill "$process" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$process" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$process" 2>/dev/null || true
  done
  sleep 0.5
}
window_id() { xdotool search --name "^$1\$" 2>/dev/null | head -n 1; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

declare -A window_of content_of resident_of cpu_of growth_of windows contents rss cpu
for run in $(seq 1 "$runs"); do
  for entry in "${programs[@]}"; do
    IFS='|' read -r label exe name check <<<"$entry"
    [ "$name" = Quorvel ] && returning_user
    launch "$exe" "$name" "$check"
    if [ "$name" = Quorvel ] && [ "$run" = 1 ] && [ -n "${QUORVEL_BENCHMARK_SHOT:-}" ]; then
      import -window "$(window_id "$name")" "$QUORVEL_BENCHMARK_SHOT" || true
    fi
    windows[$label]+="$window_ms " contents[$label]+="$content_ms "
    sleep 1
    rss[$label]+="$(kb "$owner" VmRSS) "
    ticks=$(cpu_ticks "$owner")
    sleep 3
    cpu[$label]+="$(( ($(cpu_ticks "$owner") - ticks) * 100 / 3 / $(getconf CLK_TCK) )) "
    stop "$name"
  done
done
for entry in "${programs[@]}"; do
  IFS='|' read -r label _ <<<"$entry"
  window_of[$label]=$(printf '%s\n' ${windows[$label]} | median)
  content_of[$label]=$(printf '%s\n' ${contents[$label]} | median)
  resident_of[$label]=$(printf '%s\n' ${rss[$label]} | median)
  cpu_of[$label]=$(printf '%s\n' ${cpu[$label]} | median)
done
[ "$(wine_server_pid)" = "$server" ] || { echo "the persistent Wine server did not stay through the rounds" >&2; exit 1; }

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
  before=$(kb "$owner" VmRSS)
  started=$(date +%s%N)
  switch "$switches"
  growth_of[$label]=$(( $(kb "$owner" VmRSS) - before ))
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
gdi="GDI, one frame"
printf 'Quorvel content / GDI content: %s (aim: 1.2 at most); Quorvel content / notepad content: %s\n' \
  "$(ratio "${content_of[Quorvel.exe]}" "${content_of[$gdi]}")" "$(ratio "${content_of[Quorvel.exe]}" "${content_of[notepad]}")"
printf 'Quorvel resident - GDI resident: %s MB (aim: 15 at most); Quorvel resident / notepad resident: %s\n' \
  "$(mb $(( ${resident_of[Quorvel.exe]} - ${resident_of[$gdi]} )))" \
  "$(ratio "${resident_of[Quorvel.exe]}" "${resident_of[notepad]}")"
printf 'Quorvel growth over %s switches: %s MB (aim: under 2)\n' "$switches" "$(mb "${growth_of[Quorvel.exe]}")"
printf 'a switch shown in %s ms on average; the GDI program'"'"'s click answered in %s ms (the floor: clicking and watching cost that); ratio %s\n' \
  "$switch_ms" "$gdi_click_ms" "$(ratio "$switch_ms" "$gdi_click_ms")"
printf 'a switch shown beyond the floor: %s ms (aim: under 100)\n' "$(( switch_ms - gdi_click_ms ))"
printf 'Quorvel CPU at rest: %s %% (aim: 0)\n' "${cpu_of[Quorvel.exe]}"

# The Home tab with four servers whose names scroll: frames drawn and CPU over 10 s (their cost at
# rest beside notepad's: benchmarks/home/window_at_rest.sh).
returning_user "$(servers_json "${long_names[@]}")"
frames="$scratch/frames.txt"
result=$(cd "$build/bin" && QUORVEL_FRAME_TIMES=1 "$watch" start Quorvel 60000 "$(tab_shown 1 0)" -- \
           "$root/scripts/wine-run" Quorvel.exe 2>"$frames" </dev/null)
read -r pid _ <<<"$result"
owner=$(window_pid Quorvel)
sleep 5  # the names' first pause is over; they scroll
lines=$(wc -l <"$frames")
ticks=$(cpu_ticks "$owner")
sleep 10
home_cpu=$(( ($(cpu_ticks "$owner") - ticks) * 10 / $(getconf CLK_TCK) ))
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
