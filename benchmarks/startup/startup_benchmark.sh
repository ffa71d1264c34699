#!/usr/bin/env bash
# Start-up under Wine on a virtual display, side by side in one run: Quorvel.exe, a Win32 program
# that paints one frame with GDI and one that draws one frame through the toolkit's Direct2D
# path (benchmarks/startup/*.cpp). For each: the time from the process start to its first frame
# on screen (each shows its window right after that frame) and the resident set a second later,
# the median of the runs. Then Quorvel.exe's resident set before and after 1,000 frames of
# interaction. Build the windows preset first. Not run by the tests.
#   benchmarks/startup/startup_benchmark.sh [runs] [build folder]   (default: 5, build/windows)
# QUORVEL_BENCHMARK_CLICKS: where the interaction clicks, logical "x,y" pairs in the window's
# client area at 100 %, taken in turn (default: the Home and Settings tabs).
# QUORVEL_BENCHMARK_VERBOSE=1 prints every run; QUORVEL_BENCHMARK_NO_INTERACTION=1 skips the
# interaction; QUORVEL_BENCHMARK_ROUNDS: how many rounds of 1,000 frames (default 2).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${1:-5}"
build="$(realpath -m "${2:-$root/build/windows}")"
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

# A persistent server with its service programs up, so that no run pays for them.
"$root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 </dev/null || true
wineserver -p || true
"$root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

now() { date +%s%N; }
viewable() { xwininfo -name "$1" 2>/dev/null | grep -q IsViewable; }
kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
llvm_kb() { awk '/^[0-9a-f]+-/ { llvm = ($6 ~ /libLLVM/) } llvm && /^Rss:/ { sum += $2 } END { print sum + 0 }' "/proc/$1/smaps"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mb() { echo "$1 / 1024" | bc -l; }

# start <exe> <window name>: starts it in its folder and waits (60 s at most) for its window.
start() {
  cd "$(dirname "$1")"
  started=$(now)
  "$root/scripts/wine-run" "$(basename "$1")" >/dev/null 2>&1 </dev/null &
  pid=$!
  cd - >/dev/null
  for _ in $(seq 1 6000); do
    viewable "$2" && { shown=$(now); return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  echo "$2 did not show its window" >&2
  return 1
}
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
# Quorvel.exe ends as a user ends it, with "Exit" from its tray menu (the first icon of Wine's
# system tray); a killed one would leave Wine's COM to slow the next start down.
quit_quorvel() {
  xdotool mousemove --sync 13 32 click 3 sleep 0.5 key Up Return
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  stop
}

printf '%-28s %14s %13s %14s %9s\n' program "first frame s" "resident MB" "anonymous MB" "LLVM MB"
declare -A frame_ms resident_kb
for entry in "Quorvel.exe|$build/bin/Quorvel.exe|Quorvel" \
             "GDI, one frame|$build/benchmarks/startup/gdi_one_frame.exe|Benchmark GDI" \
             "Direct2D path, one frame|$build/benchmarks/startup/d2d_one_frame.exe|Benchmark Direct2D"; do
  IFS='|' read -r label exe name <<<"$entry"
  times=() rss=() anon=() llvm=()
  for _ in $(seq 1 "$runs"); do
    start "$exe" "$name"
    sleep 1
    times+=($(( (shown - started) / 1000000 )))
    [ -n "${QUORVEL_BENCHMARK_VERBOSE:-}" ] && echo "  $label: ${times[-1]} ms" >&2
    rss+=("$(kb "$pid" VmRSS)") anon+=("$(kb "$pid" RssAnon)") llvm+=("$(llvm_kb "$pid")")
    if [ "$name" = Quorvel ]; then quit_quorvel; else stop; fi
  done
  frame_ms[$label]=$(printf '%s\n' "${times[@]}" | median)
  resident_kb[$label]=$(printf '%s\n' "${rss[@]}" | median)
  printf '%-28s %14.3f %13.1f %14.1f %9.1f\n' "$label" "$(echo "${frame_ms[$label]} / 1000" | bc -l)" \
    "$(mb "${resident_kb[$label]}")" "$(mb "$(printf '%s\n' "${anon[@]}" | median)")" \
    "$(mb "$(printf '%s\n' "${llvm[@]}" | median)")"
done
printf '%-28s %14.3f %13.1f\n' "Quorvel's own share" \
  "$(echo "(${frame_ms[Quorvel.exe]} - ${frame_ms[Direct2D path, one frame]}) / 1000" | bc -l)" \
  "$(mb "$(( ${resident_kb[Quorvel.exe]} - ${resident_kb[Direct2D path, one frame]} ))")"
[ -n "${QUORVEL_BENCHMARK_NO_INTERACTION:-}" ] && exit 0

# 1,000 frames of interaction after a warm-up of 200, each click followed by the frames it asks for.
read -r -a places <<<"${QUORVEL_BENCHMARK_CLICKS:-221,640 368,640}"
interact() {
  local clicks=()
  for i in $(seq 1 "$1"); do
    place=${places[$(( i % ${#places[@]} ))]}
    clicks+=(mousemove --window "$window" "${place%,*}" "${place#*,}" click 1 sleep 0.03)
  done
  xdotool "${clicks[@]}"
  sleep 2
}
start "$build/bin/Quorvel.exe" Quorvel
window=$(xdotool search --name '^Quorvel$' | head -n 1)
sleep 2
interact 200
before=$(kb "$pid" VmRSS)
# Rounds one after the other: a leak grows in each, a cache filling up only in the first.
for round in $(seq 1 "${QUORVEL_BENCHMARK_ROUNDS:-2}"); do
  interact 1000
  after=$(kb "$pid" VmRSS)
  printf '%-28s %.1f MB before, %.1f MB after (%+.1f MB)\n' "Quorvel.exe, 1,000 frames ($round)" \
    "$(mb "$before")" "$(mb "$after")" "$(mb "$(( after - before ))")"
  before=$after
done
quit_quorvel
# The same count of frames through the drawing path alone, drawn as fast as it goes.
d2d_frames=$("$root/scripts/wine-run" "$build/benchmarks/startup/d2d_one_frame.exe" frames 2>/dev/null </dev/null | tr -d "\r")
previous="" round=0
while read -r _ kb; do
  if [ -n "$previous" ]; then
    printf '%-28s %.1f MB before, %.1f MB after (%+.1f MB)\n' "Direct2D path, 1,000 frames ($round)" \
      "$(mb "$previous")" "$(mb "$kb")" "$(mb "$(( kb - previous ))")"
  fi
  previous=$kb round=$((round + 1))
done <<<"$d2d_frames"
