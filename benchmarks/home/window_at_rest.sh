#!/usr/bin/env bash
# What a window at rest costs: Quorvel.exe under Wine on a virtual display of its own, started as a
# returning user on the Home tab and left alone, beside notepad in the same run. For each program
# folder (a second one measures another build in the same run: main's before a change), twice:
# with four servers whose long flag-and-Cyrillic names scroll, and with four whose short names fit
# their tiles. Over 60 s of each, from /proc: the CPU of the program (the process that owns the
# window), of the prefix's Wine server and of the X server, and from the program's frame-time
# lines (QUORVEL_FRAME_TIMES) the frames a second, their median drawing time and the median share
# of the window they drew. Nothing watches the window while it is measured. Aim: 2 % of a core at
# most for the three together with scrolling names, 0 without. Then the floor, measured alike:
# the plainest Win32 program that does the same work (benchmarks/home/moving_labels_floor.cpp:
# two labels stepping a pixel 26 times a second, each step's areas copied into the window), and
# each build's cost with scrolling names over it. Not run by the tests.
#   benchmarks/home/window_at_rest.sh [program folder...]   (default: build/windows/bin)
# QUORVEL_REST_SECONDS: how long each is measured (default 60).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ $# -gt 0 ] || set -- "$root/build/windows/bin"
folders=()
for folder in "$@"; do
  folder="$(realpath -m "$folder")"
  [ -f "$folder/Quorvel.exe" ] || { echo "no $folder/Quorvel.exe: build the windows preset first" >&2; exit 1; }
  folders+=("$folder")
done
for tool in xdotool xvfb-run; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup)" >&2; exit 1; }
done
seconds="${QUORVEL_REST_SECONDS:-60}"
export WINEPREFIX="${QUORVEL_REST_PREFIX:-$root/build/windows/wine-rest}" WINEDEBUG=-all QUORVEL_NO_DIALOGS=1
if [ -z "${QUORVEL_REST_DISPLAY:-}" ]; then
  exec env QUORVEL_REST_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "${folders[@]}"
fi
# shellcheck source=benchmarks/program_under_wine.sh
source "$root/benchmarks/program_under_wine.sh"
scratch="$(mktemp -d)"
watch="$scratch/window_watch"
cc -O2 -o "$watch" "$root/tests/walk/window_watch.c" -lX11
end_wine() { wineserver -k >/dev/null 2>&1 || true; timeout 60 wineserver -w >/dev/null 2>&1 || true; }
trap 'end_wine; rm -rf "$scratch"' EXIT
"$root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 </dev/null || true

# The Home tab with its servers (light theme, 442 x 673 at 96 DPI): the connect button coloured,
# the tab bar with Home chosen, and the page beside the grid.
home_shown="180,150,FF3D6E,40/221,-48,FFD9E4/4,300,FFF6FB,4"
x_server=$(x_server_pid)
clk=$(getconf CLK_TCK)
percent() { echo "scale=2; $1 * 100 / $clk / $seconds" | bc -l; }

# measure <label> <window name>: the CPU of the window's owner, the Wine server and the X server
# over the measured time, and the frames in it; prints one line.
measure() {
  local label="$1" name="$2" frames_file="${3:-}" owner server
  owner=$(window_pid "$name") || { echo "no window \"$name\"" >&2; return 1; }
  server=$(wine_server_pid) || { echo "no Wine server for $WINEPREFIX" >&2; return 1; }
  local lines=0
  [ -z "$frames_file" ] || lines=$(wc -l <"$frames_file")
  local p0 s0 x0 p1 s1 x1
  p0=$(cpu_ticks "$owner") s0=$(cpu_ticks "$server") x0=$(cpu_ticks "$x_server")
  sleep "$seconds"
  p1=$(cpu_ticks "$owner") s1=$(cpu_ticks "$server") x1=$(cpu_ticks "$x_server")
  local count="-" ms="-" share="-"
  if [ -n "$frames_file" ]; then
    tail -n +"$((lines + 1))" "$frames_file" | tr -d '\r' | grep '^frame ' >"$scratch/frames.txt" || true
    count=$(echo "scale=1; $(wc -l <"$scratch/frames.txt") / $seconds" | bc -l)
    ms=$(awk '{ print $2 }' "$scratch/frames.txt" | median)
    share=$(awk '$6 == "drew" { print $7 }' "$scratch/frames.txt" | median)
  fi
  printf '%-34s %8s %8s %8s %8s %10s %9s %9s\n' "$label" "$(percent $((p1 - p0)))" "$(percent $((s1 - s0)))" \
    "$(percent $((x1 - x0)))" "$(percent $((p1 - p0 + s1 - s0 + x1 - x0)))" "$count" "$ms" "$share"
  last_ticks=$((p1 - p0 + s1 - s0 + x1 - x0))
}

scrolling_ticks=()
echo "$(uptime)"
printf '%-34s %8s %8s %8s %8s %10s %9s %9s\n' "over ${seconds} s" "prog %" "wine %" "X %" "all %" "frames/s" "frame ms" "drew %"
for folder in "${folders[@]}"; do
  for names in long short; do
    if [ "$names" = long ]; then
      returning_user "$(servers_json "${long_names[@]}")"
    else
      returning_user "$(servers_json "${short_names[@]}")"
    fi
    frames="$scratch/frames-$names.txt"
    (cd "$folder" && QUORVEL_FRAME_TIMES=1 "$root/scripts/wine-run" Quorvel.exe 2>"$frames" >/dev/null </dev/null &)
    "$watch" wait Quorvel 120000 "$home_shown" >/dev/null || { echo "Home was not shown ($folder)" >&2; exit 1; }
    sleep 12  # the start's refresh and its message have passed; the names' first pause too
    measure "$(basename "${folder%/build/windows/bin}"), $names names" Quorvel "$frames"
    [ "$names" = short ] || scrolling_ticks+=("$last_ticks")
    end_wine
  done
done
"$root/scripts/wine-run" notepad >/dev/null 2>&1 </dev/null &
"$watch" wait "Untitled - Notepad" 60000 "100,100,FFFFFF" >/dev/null || { echo "notepad showed nothing" >&2; exit 1; }
sleep 3
measure notepad "Untitled - Notepad"
floor="$root/build/windows/benchmarks/home/moving_labels_floor.exe"
if [ -f "$floor" ]; then
  end_wine
  (cd "$(dirname "$floor")" && "$root/scripts/wine-run" "$floor" >/dev/null 2>&1 </dev/null &)
  "$watch" wait "Moving labels floor" 60000 "100,100,FFF6FB" >/dev/null || { echo "the floor showed nothing" >&2; exit 1; }
  sleep 3
  measure "floor: two labels, plain Win32" "Moving labels floor"
  for i in "${!folders[@]}"; do
    printf '%-34s %8s (aim: 2 %% of a core in all)\n' "$(basename "${folders[$i]%/build/windows/bin}") over the floor" \
      "$(echo "scale=2; ${scrolling_ticks[$i]} / $last_ticks" | bc -l)"
  done
else
  echo "no $floor: build the windows preset for the floor" >&2
fi
echo "$(uptime)"
