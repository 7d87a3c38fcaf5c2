#!/usr/bin/env bash
# A private, headless PulseAudio daemon for the audio tests.
#   pulseaudio-fixture.sh start <folder>   starts it (replacing one left over in <folder>)
#   pulseaudio-fixture.sh stop <folder>    stops it
# Clients reach it with PULSE_SERVER=unix:<folder>/runtime/native.
# Devices: default sink "speakers" (48 kHz) and default source "microphone", a remap of the
# monitor of sink "mic_feed" (play into mic_feed to speak into the microphone); spares at
# 44.1 kHz for device switches: sink "spare_speakers", source "spare_microphone" fed by
# "spare_mic_feed". module-filter-apply serves streams that ask for echo cancellation.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop <folder>" >&2
  exit 2
fi
runtime="$dir/runtime"
pidfile="$dir/daemon.pid"
# A unix socket path may not exceed 107 bytes.
if [ ${#runtime} -gt 96 ]; then
  echo "pulseaudio fixture: folder path too long for the server socket: $dir" >&2
  exit 2
fi

stop_daemon() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  rm -f "$pidfile"
  # Only signal the process if it still is our daemon.
  if kill -0 "$pid" 2>/dev/null && grep -q pulseaudio "/proc/$pid/comm" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
}

case "$cmd" in
start)
  stop_daemon
  rm -rf "$runtime" "$dir/home" "$dir/state"
  mkdir -p "$runtime" "$dir/home" "$dir/state"
  chmod 700 "$runtime"
  cat >"$dir/daemon.pa" <<PA
load-module module-native-protocol-unix socket=$runtime/native auth-anonymous=1
load-module module-null-sink sink_name=speakers rate=48000 channels=2 sink_properties=device.description=Speakers
load-module module-null-sink sink_name=mic_feed rate=48000 channels=1 sink_properties=device.description=Microphone-feed
load-module module-remap-source source_name=microphone master=mic_feed.monitor channels=1 source_properties=device.description=Microphone
load-module module-null-sink sink_name=spare_speakers rate=44100 channels=2 sink_properties=device.description=Spare-speakers
load-module module-null-sink sink_name=spare_mic_feed rate=44100 channels=1 sink_properties=device.description=Spare-microphone-feed
load-module module-remap-source source_name=spare_microphone master=spare_mic_feed.monitor channels=1 source_properties=device.description=Spare-microphone
load-module module-filter-apply
set-default-sink speakers
set-default-source microphone
PA
  # No session bus, no hardware, no idle exit; root is fine for a per-user daemon here.
  env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY \
    HOME="$dir/home" XDG_RUNTIME_DIR="$runtime" PULSE_RUNTIME_PATH="$runtime" \
    PULSE_STATE_PATH="$dir/state" XDG_CONFIG_HOME="$dir/home/.config" \
    pulseaudio --daemonize=no --system=false -n -F "$dir/daemon.pa" \
      --exit-idle-time=-1 --use-pid-file=no --high-priority=no --realtime=no \
      --disallow-module-loading=no --log-target=file:"$dir/daemon.log" --log-level=info \
      </dev/null >/dev/null 2>&1 &
  echo $! >"$pidfile"
  for _ in $(seq 1 200); do
    if PULSE_SERVER="unix:$runtime/native" pactl info >/dev/null 2>&1; then
      echo "pulseaudio fixture ready: PULSE_SERVER=unix:$runtime/native"
      exit 0
    fi
    if ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
      break
    fi
    sleep 0.05
  done
  echo "pulseaudio fixture failed to start; daemon log:" >&2
  cat "$dir/daemon.log" >&2 || true
  stop_daemon
  exit 1
  ;;
stop)
  stop_daemon
  ;;
*)
  echo "usage: $0 start|stop <folder>" >&2
  exit 2
  ;;
esac
