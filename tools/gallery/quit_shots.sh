#!/usr/bin/env bash
# Shoots the quit window in each state korvalume-quit-shot knows, on a 1920 x 1080 Xvfb
# screen, with openbox and without a window manager, at scale 1 and 2, into
# <dir>/quit-<state>-<1x|2x>-<wm|nowm>.png, and prints where each window's frame lies
# against the screen's centre.
# Usage: tools/gallery/quit_shots.sh <dir> [build dir=build/asan] [state...]
set -euo pipefail
out=${1:?usage: quit_shots.sh <dir> [build dir] [state...]}
build=${2:-build/asan}
shift $(( $# > 1 ? 2 : 1 ))
states=("$@")
[ ${#states[@]} -gt 0 ] || states=(saving question question-between asked-again question-room finishing told told-after-all told-room listing listing-room landing told-may-still ended)
shot=$build/tools/gallery/korvalume-quit-shot
grab=$build/tools/screengrab/korvalume-screengrab
mkdir -p "$out"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# A display of our own, under the lock the X tests take, and where no server listens yet.
exec 9>/dev/null
for n in $(seq 400 499); do
  exec 9>"/tmp/kv-xtest-display-$n.lock"
  if flock -n 9 && ! grep -q "/tmp/.X11-unix/X$n\$" /proc/net/unix; then display=$n; break; fi
done
[ -n "${display:-}" ] || { echo "quit_shots: no free display" >&2; exit 1; }
export DISPLAY=:$display
unset WAYLAND_DISPLAY XAUTHORITY
# As the X tests run the program: xkbcommon reads past a string's end as it is meant to.
export ASAN_OPTIONS=detect_leaks=0
Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Until two grabs in a row are the same (a frame or a refit still settling).
settled() {
  local png=$1 before=
  for _ in $(seq 50); do
    "$grab" "$png"
    local now; now=$(md5sum <"$png")
    [ "$now" = "$before" ] && return 0
    before=$now
    sleep 0.3
  done
}

for wm in nowm wm; do
  wmpid=
  if [ "$wm" = wm ]; then
    openbox --sm-disable 2>/dev/null &
    wmpid=$!
    pids+=($wmpid)
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
  fi
  for scale in 1 2; do
    for state in "${states[@]}"; do
      said=$(mktemp)
      QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$shot" "$state" >"$said" 2>/dev/null &
      app=$!
      id=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" --name '^Saving Photos$' | head -n 1)
      for _ in $(seq 300); do grep -q shown "$said" && break; sleep 0.1; done
      rm -f "$said"
      sleep 0.5
      png=$out/quit-$state-${scale}x-$wm.png
      settled "$png"
      # The frame as the screen shows it: the window with its manager's borders around it.
      geo=$(xwininfo -id "$id")
      X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geo"); Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geo")
      WIDTH=$(sed -n 's/.*Width: *//p' <<<"$geo"); HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$geo")
      ext=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
      IFS=, read -r l r t b <<<"${ext:-0,0,0,0}"
      x=$(( X - l )); y=$(( Y - t )); w=$(( WIDTH + l + r )); h=$(( HEIGHT + t + b ))
      echo "$png frame ${w}x${h}+${x}+${y} centre off by $(( x + w / 2 - 960 )),$(( y + h / 2 - 540 ))"
      kill "$app"; wait "$app" 2>/dev/null || true
    done
  done
  if [ -n "$wmpid" ]; then kill "$wmpid"; wait "$wmpid" 2>/dev/null || true; fi
done
