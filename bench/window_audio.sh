#!/usr/bin/env bash
# The live sound under load: plays PLAY_SECONDS (default 60) of the demo in the window under Xvfb
# into a PulseAudio null sink (and then through SDL's disk writer), with LOAD (default 2) busy
# loops on the same core, and prints what --audio-stats counts: samples dropped, underruns and
# the silence they took, and the most latency. Outside a seek, a pause or a real underrun no
# sample may be dropped or added.
#   bench/window_audio.sh [BUILD_DIR]     (default build/)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
SECONDS_PLAYED="${PLAY_SECONDS:-60}"
LOAD="${LOAD:-2}"
CORE="${CORE:-$(($(nproc) - 1))}"
GLOBZ="$BUILD/globz"
[ -x "$GLOBZ" ] || { echo "bench/window_audio.sh: no $GLOBZ (build first)" >&2; exit 2; }

WORK="$(mktemp -d)"
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -f "$WORK/pulse/pid" ]; then
        local pid
        pid="$(cat "$WORK/pulse/pid")"
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# A display of our own, on a number nobody else uses.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$WORK/display")"

# A PulseAudio of our own with a null sink: it plays at the sound card's pace (its own clock),
# as a real device does.
mkdir -p "$WORK/pulse/rt"
export XDG_RUNTIME_DIR="$WORK/pulse" PULSE_RUNTIME_PATH="$WORK/pulse/rt"
HOME="$WORK/pulse" pulseaudio -n --daemonize=yes --exit-idle-time=-1 --use-pid-file=yes \
    --load="module-null-sink sink_name=bench_null" --load="module-native-protocol-unix" \
    >/dev/null 2>&1
cp "$PULSE_RUNTIME_PATH/pid" "$WORK/pulse/pid" 2>/dev/null || true

# The load: busy loops sharing the player's core, so its frames come unevenly.
for _ in $(seq "$LOAD"); do
    taskset -c "$CORE" sh -c 'while :; do :; done' &
    PIDS+=($!)
done

play() { # driver, then extra environment
    local driver="$1"
    shift
    env SDL_AUDIODRIVER="$driver" "$@" taskset -c "$CORE" "$GLOBZ" --dir "$BUILD/data" \
        --scale 2 --audio-stats --console raw \
        --keys "enter@0.3s escape@${SECONDS_PLAYED}s enter@$((SECONDS_PLAYED + 2))s" >/dev/null 2>"$WORK/err" || true
    grep "globz: audio" "$WORK/err" || { echo "no stats:"; cat "$WORK/err"; }
}

echo "$SECONDS_PLAYED s in the window, $LOAD busy loops on core $CORE"
echo "PulseAudio null sink:"
play pulseaudio
echo "SDL's disk writer:"
play disk SDL_DISKAUDIOFILE=/dev/null
