# shellcheck shell=bash
# stage_walk_program <program folder> <output folder> <Wine prefix>: a fresh output folder with a
# copy of the program of its own (so that the log beside it is this run's alone), the pixel
# watcher the walk's helpers read the window with (window_watch.c, built there), and the
# variables the walk's helpers read. Sourced before a script moves onto its virtual display.
stage_walk_program() {
  export QUORVEL_WALK_OUT="$2"
  export QUORVEL_WALK_PROGRAM="$QUORVEL_WALK_OUT/program"
  export WINEPREFIX="$3"
  rm -rf "$QUORVEL_WALK_OUT"
  mkdir -p "$QUORVEL_WALK_PROGRAM"
  cp -r "$1/Quorvel.exe" "$1/app.dll" "$1/assets" "$QUORVEL_WALK_PROGRAM/"
  cc -O2 -o "$QUORVEL_WALK_OUT/window_watch" "$(dirname "${BASH_SOURCE[0]}")/window_watch.c" -lX11 ||
    { echo "cannot build the walk's pixel watcher (scripts/setup installs libx11-dev)" >&2; exit 1; }
}
