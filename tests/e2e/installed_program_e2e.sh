#!/bin/sh
# The program installed into a staging root and started there through its
# desktop entry's Exec line opens a window that belongs to that entry: its
# WM_CLASS is the entry's StartupWMClass (the application identifier the
# entry is named after), and the window carries an icon.
# Usage: installed_program_e2e.sh <cmake> <build dir>
set -eu
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "$1" != --in-session ]; then
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  DESTDIR="$stage" "$1" --install "$2" --prefix /usr >/dev/null
  sh "$here/run_e2e.sh" sh "$0" --in-session "$stage"
  exit
fi

# Inside the session and display run_e2e.sh gives.
stage=$2
set -- "$stage"/usr/share/applications/*.desktop
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one desktop entry, found: $*"
entry=$1
key() { sed -n "s/^$1=//p" "$entry"; }
app_id=$(basename "$entry" .desktop)
title=$(key Name)
[ "$(key StartupWMClass)" = "$app_id" ] || fail "StartupWMClass '$(key StartupWMClass)' is not '$app_id'"

# The Exec line as a launcher runs it, without field codes, found on a PATH
# that leads with the staged programs.
command=$(key Exec | sed 's/ *%[a-zA-Z]//g')
log=$stage/program.log
# shellcheck disable=SC2086  # the Exec line is split into words as a launcher would
PATH="$stage/usr/bin:$PATH" $command >"$log" 2>&1 &
pid=$!
stop() {
  kill -TERM "$pid" 2>/dev/null || return 0
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 150 ]; do sleep 0.2; i=$((i + 1)); done
  kill -KILL "$pid" 2>/dev/null || true
}
trap stop EXIT

# Its properties are all set by the time the window is mapped. A bound, not
# a pace: a loaded machine may take long to get there.
i=0
until xwininfo -name "$title" 2>/dev/null | grep -q 'Map State: IsViewable'; do
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "the program ended before its window showed"; }
  [ $i -lt 900 ] || { cat "$log" >&2; fail "no window named '$title' within three minutes"; }
  sleep 0.2
  i=$((i + 1))
done

properties=$(xprop -name "$title" WM_CLASS _NET_WM_ICON)
echo "$properties" | grep -qxF "WM_CLASS(STRING) = \"$app_id\", \"$app_id\"" ||
  fail "WM_CLASS does not name $app_id: $(echo "$properties" | grep WM_CLASS)"
echo "$properties" | grep -q '^_NET_WM_ICON(CARDINAL) = .*Icon ([0-9]* x [0-9]*)' ||
  fail "the window has no icon: $(echo "$properties" | grep _NET_WM_ICON)"
echo "window of $app_id: WM_CLASS and icon as its desktop entry expects"
