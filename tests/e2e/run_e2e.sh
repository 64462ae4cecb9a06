#!/bin/sh
# Runs the end-to-end tests the way a desktop session would look to the
# program: a private session bus with an unlocked keyring (so the secret
# store answers at once) and a virtual display. Usage: run_e2e.sh <test binary> [its arguments]
set -e
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
export HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/.local/share" XDG_CONFIG_HOME="$keyring_home/.config"
exec dbus-run-session -- sh -c '
  printf %s e2e | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
' sh "$@"
