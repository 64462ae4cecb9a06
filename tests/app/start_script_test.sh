#!/usr/bin/env bash
# The start script over a copy of the scripts with stand-ins for cmake and
# apt-get: the first start builds, a start with nothing changed runs the
# built program without building, a changed source builds again, and a
# missing package is installed while present ones are not.
# Usage: start_script_test.sh <repository root>
set -uo pipefail
repo="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check <what> <command...>
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

root="$work/repo"
mkdir -p "$root/scripts" "$root/src" "$work/bin"
cp "$repo/scripts/start" "$repo/scripts/install-deps" "$repo/scripts/build" "$root/scripts/"
echo 'bash' > "$root/scripts/debian-packages.txt"
echo 'int main() {}' > "$root/src/main.cpp"

# cmake: notes each call; a build leaves a program that says how it was started.
cat > "$work/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
echo "cmake $*" >> "$WORK/cmake.log"
if [[ $1 == --build ]]; then
  mkdir -p "$2"
  printf '#!/bin/sh\necho "started $*"\n' > "$2/dusklane"
  chmod +x "$2/dusklane"
fi
FAKE
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >> "$WORK/install.log"\n' "$tool" > "$work/bin/$tool"
done
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" WORK="$work"

builds() { grep -c -- '--build' "$work/cmake.log" 2>/dev/null || true; }

output=$("$root/scripts/start" --first)
check "the first start builds and starts the program" test "$(builds)" = 1 -a "$output" = "started --first"

output=$("$root/scripts/start" --second)
check "a start with nothing changed does not build" test "$(builds)" = 1
check "it starts the built program with the arguments" test "$output" = "started --second"

touch "$root/src/main.cpp"
"$root/scripts/start" >/dev/null
check "a changed source builds again" test "$(builds)" = 2

rm "$root/build/.built"
"$root/scripts/start" >/dev/null
check "a build that never finished builds again" test "$(builds)" = 3

printf 'bash\ndusklane-no-such-package\ncoreutils\n' > "$root/scripts/debian-packages.txt"
"$root/scripts/install-deps"
check "only the missing package is installed" \
  grep -q 'apt-get install -y -qq --no-install-recommends dusklane-no-such-package$' "$work/install.log"

echo "$failures failed"
[[ $failures -eq 0 ]]
