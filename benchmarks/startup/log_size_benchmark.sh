#!/usr/bin/env bash
# Quorvel.exe's start beside a log file of 1 MB, 100 MB and 1 GB, under Wine on a virtual display:
# for each size, the median of the runs of
#   content   ms from the process start until its shell shows the Home tab chosen
#   resident  the peak resident set (VmHWM) a second after that, in MB
#   log after the log file's size once the program has ended, in KB
# The log is sparse (the size in nothing, as a damaged or runaway log may be) with 100 lines of
# native log at its end. A second build (another checkout's windows preset, "before") is measured
# in the same run, its starts taking turns with this build's, and printed beside it. Aim: no
# figure grows with the log's size (the ratio of the 1 GB figure to the 1 MB one stays near 1),
# and the log stays within a few megabytes.
# Not run by the tests.
#   benchmarks/startup/log_size_benchmark.sh [runs] [build folder] [before build folder]
#   (default: 3, build/windows, none)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${1:-3}"
build="$(realpath -m "${2:-$root/build/windows}")"
before="${3:+$(realpath -m "$3")}"
for folder in "$build" ${before:+"$before"}; do
  [ -f "$folder/bin/Quorvel.exe" ] || { echo "no $folder/bin/Quorvel.exe: build the windows preset first" >&2; exit 1; }
done
export WINEPREFIX="$build/wine-benchmark" WINEDEBUG=-all QUORVEL_NO_DIALOGS=1
if [ -z "${QUORVEL_BENCHMARK_DISPLAY:-}" ]; then
  exec env QUORVEL_BENCHMARK_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$runs" "$build" ${before:+"$before"}
fi
# shellcheck source=benchmarks/program_under_wine.sh
source "$root/benchmarks/program_under_wine.sh"
# The programs' copies (hard links) and their logs stay beside the build, on its file system.
scratch="$(mktemp -d "$build/log-benchmark.XXXXXX")"
watch="$scratch/window_watch"
cc -O2 -o "$watch" "$root/tests/walk/window_watch.c" -lX11

"$root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 </dev/null || true
wineserver -p || true
"$root/scripts/wine-run" cmd /c exit >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

# The Home tab chosen in the shell's tab bar (light theme: the pill on a white bar).
shown="221,-48,FFD9E4/74,-48,FFFFFF"

# program <name> <build>: a folder with the program's files, for its own log beside it.
program() {
  mkdir -p "$scratch/$1"
  cp -l "$2/bin/Quorvel.exe" "$2/bin/app.dll" "$scratch/$1/"
  cp -al "$2/bin/assets" "$scratch/$1/assets"
  echo "$scratch/$1"
}
# sparse_log <file> <bytes>
sparse_log() {
  rm -f "$1"
  truncate -s "$2" "$1"
  for i in $(seq 1 100); do printf '[2026-01-01 00:00:00] INFO - an earlier run, line %d\r\n' "$i"; done >>"$1"
}
stop() {
  xdotool mousemove --sync 13 32 click 3 sleep 0.5 key Up Return
  for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  sleep 0.5
}

sizes=(1M 100M 1G)
labels=(after)
folders=("$(program after "$build")")
if [ -n "$before" ]; then
  labels=(before after)
  folders=("$(program before "$before")" "${folders[0]}")
fi
declare -A starts peaks logs content resident after_size
for size in "${sizes[@]}"; do
  for _ in $(seq 1 "$runs"); do
    for i in "${!labels[@]}"; do
      label=${labels[$i]} folder=${folders[$i]}
      returning_user
      sparse_log "$folder/quorvel.log" "$size"
      result=$(cd "$folder" && "$watch" start Quorvel 300000 "$shown" -- "$root/scripts/wine-run" Quorvel.exe \
                 2>>"$scratch/program-err.txt" </dev/null) || { echo "$label, $size: no content ($result)" >&2; exit 1; }
      read -r pid _ content_ms <<<"$result"
      sleep 1
      starts[$label]+="$content_ms " peaks[$label]+="$(kb "$pid" VmHWM) "
      stop
      logs[$label]+="$(( $(stat -c %s "$folder/quorvel.log") / 1024 )) "
    done
  done
  # shellcheck disable=SC2086  # each holds one figure for each run, split into lines
  for label in "${labels[@]}"; do
    content[$label,$size]=$(printf "%s\n" ${starts[$label]} | median)
    resident[$label,$size]=$(printf '%s\n' ${peaks[$label]} | median)
    after_size[$label,$size]=$(printf '%s\n' ${logs[$label]} | median)
    starts[$label]="" peaks[$label]="" logs[$label]=""
  done
done

header="%-6s"
for label in "${labels[@]}"; do header+=" %14s %15s %14s"; done
columns=(log)
for label in "${labels[@]}"; do columns+=("$label ms" "$label peak MB" "$label log KB"); done
# shellcheck disable=SC2059
printf "$header\n" "${columns[@]}"
for size in "${sizes[@]}"; do
  row=("$size")
  for label in "${labels[@]}"; do
    row+=("${content[$label,$size]}" "$(mb "${resident[$label,$size]}")" "${after_size[$label,$size]}")
  done
  # shellcheck disable=SC2059
  printf "$header\n" "${row[@]}"
done
for label in "${labels[@]}"; do
  printf '%s: 1 GB / 1 MB: start %s, peak resident %s (aim: 1.2 at most); log after 1 GB: %s KB (aim: under 5,000)\n' \
    "$label" "$(echo "scale=2; ${content[$label,1G]} / ${content[$label,1M]}" | bc -l)" \
    "$(echo "scale=2; ${resident[$label,1G]} / ${resident[$label,1M]}" | bc -l)" "${after_size[$label,1G]}"
done
