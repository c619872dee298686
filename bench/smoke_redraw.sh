#!/usr/bin/env bash
# smoke_redraw.sh LOOP SHIM VIEWER PICTURE EXPLORER_LOOP TRANSFORM_COUNTER: the
# redraw timing of bench/compare in miniature. Under a private Xvfb, the bare
# GLUT loop (plain and keeping its frames) and the viewer (plain and
# capturing, the key sent through the shim) each run a few timed swaps;
# every run must end by itself and leave a report of the frames it timed.
# The explorer's bare loop, with the transform counter preloaded too, must
# report one spectrum a timed frame (it makes one whole transform a frame).
set -euo pipefail
loop=$1 shim=$2 viewer=$3 picture=$4 explorerLoop=$5 transforms=$6
folder=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$folder"
}
trap cleanup EXIT

exec 3> "$folder/display"
Xvfb -displayfd 3 -noreset -screen 0 1024x1024x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
exec 3>&-
# -noreset: a run closing the last connection must not reset the server
# under the next one. Xvfb writes its display number once it accepts
# connections; a loaded machine may take a while to get there.
for _ in $(seq 300); do
  [ -s "$folder/display" ] && break
  sleep 0.1
done
[ -s "$folder/display" ] || { echo "Xvfb did not start"; exit 1; }
display=":$(head -n 1 "$folder/display")"
cp "$picture" "$folder/bunny.png"

timed() {
  local keys=$1
  shift
  rm -f "$folder/report"
  (cd "$folder" && DISPLAY=$display LD_PRELOAD=$shim FV_SWAP_WARMUP=3 FV_SWAP_SETTLE=2 \
    FV_SWAP_FRAMES=12 FV_SWAP_KEYS=$keys FV_SWAP_REPORT="$folder/report" \
    timeout 60 "$@" >/dev/null)
  read -r frames seconds rss _ hwm _ < "$folder/report"
  if [ "$frames" != 12 ] || [ "$rss" -le 0 ] || [ "$hwm" -lt "$rss" ]; then
    echo "bad report from $*: $(cat "$folder/report")"
    exit 1
  fi
  # a capturing viewer keeps every timed frame of its 850 x 850 window
  if [ -n "$keys" ] && [ $(((hwm - rss) * 1024)) -lt $((12 * 3 * 850 * 850)) ]; then
    echo "no frames kept by $*: $(cat "$folder/report")"
    exit 1
  fi
  echo "$* ${keys:+(keys $keys) }: 12 frames in $seconds s"
}

timed "" "$loop" 64 48
timed "" "$loop" 64 48 store
timed "" "$viewer"
timed m "$viewer"

rm -f "$folder/report"
(cd "$folder" && DISPLAY=$display LD_PRELOAD="$shim $transforms" FV_SWAP_WARMUP=3 FV_SWAP_SETTLE=2 \
  FV_SWAP_FRAMES=12 FV_SWAP_REPORT="$folder/report" timeout 60 "$explorerLoop" 64 48 forward \
  >/dev/null)
read -r frames seconds _ _ _ spectra < "$folder/report"
if [ "$frames" != 12 ] || [ "$spectra" != 12.000 ]; then
  echo "bad spectra count from $explorerLoop: $(cat "$folder/report")"
  exit 1
fi
echo "$explorerLoop forward: 12 frames and $spectra spectra in $seconds s"
