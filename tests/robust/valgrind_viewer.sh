#!/usr/bin/env bash
# Opt-in memory check of the whole viewer: tests/robust/valgrind_viewer.sh [BUILD]
# Runs the viewer (BUILD/viewer/fieldviewer, default build/) under valgrind in
# a private Xvfb display on the bundled bunny, writes a snapshot (w), records
# a movie where it cannot be written, then one where it can (m ... m), and
# quits (q); then prints valgrind's summary and fails
# when it found an invalid read, write or free, or memory definitely or
# indirectly lost (blocks of the OpenGL driver itself are suppressed, see
# mesa_leaks.supp), or the viewer did not end with status 0. Slow (the
# software renderer runs under valgrind): a few minutes.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
viewer="$build/viewer/fieldviewer"
# The swap counter, preloaded, tells how many frames the viewer has shown.
counter="$build/tests/harness/libharness_swap_counter.so"
for tool in valgrind Xvfb xdotool xdpyinfo; do
  command -v "$tool" >/dev/null || { echo " $tool is missing (apt-get install valgrind xvfb xdotool x11-utils)"; exit 1; }
done
[ -x "$viewer" ] || { echo " No viewer at $viewer: build the fieldviewer target first"; exit 1; }
[ -f "$counter" ] || { echo " No swap counter at $counter: build the harness_swap_counter target first"; exit 1; }

work="$(mktemp -d)"
xvfb=""
viewerPid=""
cleanup() {
  [ -n "$viewerPid" ] && kill "$viewerPid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# waitFor SECONDS COMMAND...: polls COMMAND every half second until it succeeds.
waitFor() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.5
  done
}

# A free display number: no lock file and no socket.
for n in $(seq 70 99); do
  if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then
    display=":$n"
    break
  fi
done
Xvfb "$display" -noreset -screen 0 1024x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY="$display"
waitFor 20 xdpyinfo || { echo " Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

cp "$root/data/bunny.png" "$work/"
cd "$work"
# --keep-debuginfo names the frames of the driver, which is unloaded before
# the leak report, so that the driver's own blocks can be told apart.
LD_PRELOAD="$counter" FV_SWAP_COUNT_FILE="$work/swaps" LIBGL_ALWAYS_SOFTWARE=1 valgrind --leak-check=full --show-leak-kinds=definite,indirect \
  --errors-for-leak-kinds=definite,indirect --num-callers=40 --keep-debuginfo=yes \
  --suppressions="$root/tests/robust/mesa_leaks.supp" --log-file="$work/valgrind.log" \
  "$viewer" >"$work/viewer.out" 2>&1 &
viewerPid=$!

says() { grep -qF -- "$1" "$work/viewer.out"; }
# Frames shown so far (the counter makes its file at the first one).
swaps() { od -An -t d8 -N 8 "$work/swaps" 2>/dev/null | tr -d ' ' || true; }
atLeastSwaps() { local now; now=$(swaps); [ "${now:-0}" -ge "$1" ]; }
# waitForFrames N: waits for N frames shown from now on; each began after the
# keys the viewer had handled, so during a capture each is a captured frame.
waitForFrames() {
  local since
  since=$(swaps)
  waitFor 300 atLeastSwaps $((${since:-0} + $1))
}
window=""
findWindow() { window=$(xdotool search --onlyvisible --name '^Field Viewer$' | head -1) && [ -n "$window" ]; }
waitFor 300 findWindow || { echo " No viewer window"; cat "$work/viewer.out"; exit 1; }
key() { xdotool key --window "$window" "$1"; }
waitFor 60 xdotool windowfocus --sync "$window" || true

key w
waitFor 120 says " Writing out PNG file output_" || { echo " No snapshot"; exit 1; }
# First a movie that cannot be written (a folder holds its name): the viewer
# must report it and go on. Then the same again where the file can go.
mkdir "$work/movie.mov"
key m
waitFor 120 says " Starting to capture movie. " || { echo " Capture did not start"; exit 1; }
waitForFrames 2 || { echo " No frames shown during the capture"; exit 1; }
key m
waitFor 300 says "not written" || { echo " Failed movie write not reported"; exit 1; }
rmdir "$work/movie.mov"
key m
waitFor 120 bash -c "[ \$(grep -cF ' Starting to capture movie. ' '$work/viewer.out') -eq 2 ]" ||
  { echo " Second capture did not start"; exit 1; }
# A handful of frames: under valgrind a display pass takes about a second.
waitForFrames 5 || { echo " No frames shown during the second capture"; exit 1; }
key m
waitFor 300 says " done." || { echo " Movie not written"; cat "$work/viewer.out"; exit 1; }
key q
waitFor 300 bash -c "! kill -0 $viewerPid" || { echo " Viewer did not quit"; exit 1; }
status=0
wait "$viewerPid" || status=$?
viewerPid=""

echo " Viewer output:"
sed 's/^/   /' "$work/viewer.out"
echo " Files written: $(ls "$work" | grep -v -e '\.log$' -e '\.out$' -e '^swaps$' | tr '\n' ' ')"
ls -l "$work"/movie.mov "$work"/output_*.png | sed 's/^/   /'
if command -v ffprobe >/dev/null; then
  echo "   movie.mov frames: $(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=nb_read_frames -of csv=p=0 "$work/movie.mov")"
fi
echo " valgrind:"
grep -E "ERROR SUMMARY|definitely lost:|indirectly lost:|possibly lost:|still reachable:|suppressed:|Invalid (read|write|free)|uninitialised" \
  "$work/valgrind.log" | sed 's/^/   /'
cp "$work/valgrind.log" "$build/valgrind_viewer.log"
echo " Full report: $build/valgrind_viewer.log (viewer exit status $status)"

invalid=$(grep -c "Invalid \(read\|write\)\|Invalid free" "$work/valgrind.log" || true)
lost=$(grep -E "(definitely|indirectly) lost: [1-9]" "$work/valgrind.log" | wc -l)
[ "$status" -eq 0 ] && [ "$invalid" -eq 0 ] && [ "$lost" -eq 0 ]
