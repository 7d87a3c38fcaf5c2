#!/usr/bin/env bash
# A private, headless sound server for the audio tests: PulseAudio, or PipeWire serving
# PulseAudio clients through pipewire-pulse (with WirePlumber on a private session bus).
#   sound-server-fixture.sh start <folder> [pulseaudio|pipewire]   starts it (replacing one
#                                                                   left over in <folder>)
#   sound-server-fixture.sh stop <folder>                           stops it
# Clients reach either with PULSE_SERVER=unix:<folder>/runtime/native.
# Devices, the same on both: default sink "speakers" (48 kHz) and default source
# "microphone", a remap of the monitor of sink "mic_feed" (play into mic_feed to speak into
# the microphone); spares at 44.1 kHz for device switches: sink "spare_speakers", source
# "spare_microphone" fed by "spare_mic_feed". On PulseAudio, module-filter-apply serves
# streams that ask for echo cancellation (PipeWire has no such module).
set -euo pipefail

cmd=${1:-}
dir=${2:-}
server=${3:-pulseaudio}
usage() {
  echo "usage: $0 start <folder> [pulseaudio|pipewire] | stop <folder>" >&2
  exit 2
}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  usage
fi
case "$server" in pulseaudio | pipewire) ;; *) usage ;; esac
runtime="$dir/runtime"
pids="$dir/pids"
# A unix socket path may not exceed 107 bytes.
if [ ${#runtime} -gt 96 ]; then
  echo "sound server fixture: folder path too long for the server socket: $dir" >&2
  exit 2
fi
export PULSE_SERVER="unix:$runtime/native"

# Stops one daemon of ours, by the pid it was started with, and waits until it is gone.
stop_one() {
  local name=$1 pidfile="$pids/$1.pid" pid
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  rm -f "$pidfile"
  # Only signal the process if it still is our daemon.
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    running "$pid" || return 0
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
}

# Alive and not merely waiting to be reaped by whoever inherited it.
running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

stop_all() {
  # Clients of the bus and of PipeWire first, the bus last.
  local name
  for name in pulseaudio pipewire-pulse wireplumber pipewire dbus-daemon; do
    stop_one "$name"
  done
}

fail() {
  echo "sound server fixture: $1; logs:" >&2
  tail -n 40 "$dir"/*.log >&2 || true
  stop_all
  exit 1
}

# Starts a daemon in the background with the private environment; its output goes to
# <folder>/<name>.log and nothing stays attached to the caller's pipes.
launch() {
  local name=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u PULSE_SERVER -u PIPEWIRE_REMOTE -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$dir/home" XDG_RUNTIME_DIR="$runtime" PULSE_RUNTIME_PATH="$runtime" PIPEWIRE_RUNTIME_DIR="$runtime" \
    XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state" PULSE_STATE_PATH="$dir/state" \
    ${bus:+DBUS_SESSION_BUS_ADDRESS="$bus"} \
    "$name" "$@" </dev/null >"$dir/$name.log" 2>&1 &
  echo $! >"$pids/$name.pid"
}

alive() {
  running "$(cat "$pids/$1.pid" 2>/dev/null)"
}

# Waits up to 10 s for a condition, failing early when the daemon it depends on died.
await() {
  local daemon=$1
  shift
  for _ in $(seq 1 200); do
    "$@" && return 0
    alive "$daemon" || return 1
    sleep 0.05
  done
  return 1
}

server_ready() { pactl info >/dev/null 2>&1; }
defaults_set() {
  pactl set-default-sink speakers >/dev/null 2>&1 && pactl set-default-source microphone >/dev/null 2>&1 \
    && [ "$(pactl get-default-sink 2>/dev/null)" = speakers ] && [ "$(pactl get-default-source 2>/dev/null)" = microphone ]
}
# Both remap sources read their feed's monitor (on PipeWire, WirePlumber makes these links).
remaps_linked() {
  local outputs
  outputs=$(pactl list short source-outputs 2>/dev/null | awk '{print $2}')
  grep -qx "$(pactl list short sources | awk '$2 == "mic_feed.monitor" {print $1}')" <<<"$outputs" \
    && grep -qx "$(pactl list short sources | awk '$2 == "spare_mic_feed.monitor" {print $1}')" <<<"$outputs"
}

load_devices() {
  # The remap's rate is given as a property too, which is where pipewire-pulse takes it from.
  pactl load-module module-null-sink sink_name=speakers rate=48000 channels=2 sink_properties=device.description=Speakers &&
    pactl load-module module-null-sink sink_name=mic_feed rate=48000 channels=1 sink_properties=device.description=Microphone-feed &&
    pactl load-module module-remap-source source_name=microphone master=mic_feed.monitor channels=1 \
      "source_properties='device.description=Microphone audio.rate=48000'" &&
    pactl load-module module-null-sink sink_name=spare_speakers rate=44100 channels=2 sink_properties=device.description=Spare-speakers &&
    pactl load-module module-null-sink sink_name=spare_mic_feed rate=44100 channels=1 sink_properties=device.description=Spare-microphone-feed &&
    pactl load-module module-remap-source source_name=spare_microphone master=spare_mic_feed.monitor channels=1 \
      "source_properties='device.description=Spare-microphone audio.rate=44100'"
}

start_pulseaudio() {
  cat >"$dir/daemon.pa" <<PA
load-module module-native-protocol-unix socket=$runtime/native auth-anonymous=1
load-module module-filter-apply
PA
  # No session bus, no hardware, no idle exit; root is fine for a per-user daemon here.
  launch pulseaudio --daemonize=no --system=false -n -F "$dir/daemon.pa" \
    --exit-idle-time=-1 --use-pid-file=no --high-priority=no --realtime=no \
    --disallow-module-loading=no --log-target=stderr --log-level=info
  await pulseaudio server_ready || fail "pulseaudio did not start"
}

start_pipewire() {
  # WirePlumber only manages our virtual devices: no hardware, cameras or Bluetooth. Like
  # the PulseAudio daemon, it restores nothing for streams: each plays at its own volume.
  mkdir -p "$dir/config/wireplumber/main.lua.d" "$dir/config/wireplumber/bluetooth.lua.d"
  cat >"$dir/config/wireplumber/main.lua.d/60-headless.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
stream_defaults.enabled = false
LUA
  cat >"$dir/config/wireplumber/bluetooth.lua.d/60-headless.lua" <<'LUA'
bluez_monitor.enabled = false
LUA
  # The spare devices run at 44.1 kHz; a remap source at a rate the graph may not take
  # delivers nothing, so the graph may run at either rate (as on most hardware).
  mkdir -p "$dir/config/pipewire/pipewire.conf.d"
  cat >"$dir/config/pipewire/pipewire.conf.d/60-rates.conf" <<'CONF'
context.properties = { default.clock.allowed-rates = [ 44100 48000 ] }
CONF
  bus=""
  launch dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus"
  await dbus-daemon test -S "$runtime/bus" || fail "dbus-daemon did not start"
  bus="unix:path=$runtime/bus"
  launch pipewire
  await pipewire test -S "$runtime/pipewire-0" || fail "pipewire did not start"
  launch wireplumber
  launch pipewire-pulse
  await pipewire-pulse server_ready || fail "pipewire-pulse did not start"
}

case "$cmd" in
start)
  stop_all
  rm -rf "$runtime" "$pids" "${dir:?}/home" "${dir:?}/config" "${dir:?}/state" "${dir:?}"/*.log
  mkdir -p "$runtime" "$pids" "$dir/home" "$dir/config" "$dir/state"
  chmod 700 "$runtime"
  bus=""
  "start_$server"
  # The daemon that serves the PulseAudio clients.
  daemon=$server
  if [ "$server" = pipewire ]; then
    daemon=pipewire-pulse
  fi
  load_devices >/dev/null || fail "could not make the devices"
  await "$daemon" defaults_set || fail "could not set the default devices"
  await "$daemon" remaps_linked || fail "the microphones are not linked to their feeds"
  echo "$server fixture ready: PULSE_SERVER=$PULSE_SERVER"
  ;;
stop)
  stop_all
  ;;
*)
  usage
  ;;
esac
