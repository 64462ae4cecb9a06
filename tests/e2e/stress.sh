#!/usr/bin/env bash
# Runs the end-to-end tests as a busy machine would: each round starts three
# copies of every chosen test at once, with a CPU hog on every core.
# Usage: tests/e2e/stress.sh <build dir> <rounds> [test-name regex]
# HOGS=0 leaves the hogs out. Logs go to $STRESS_LOGS (default /tmp/e2e-stress).
set -u
build=$(cd "$1" && pwd); rounds=$2; filter=${3:-.}
here=$(cd "$(dirname "$0")" && pwd)
logs=${STRESS_LOGS:-/tmp/e2e-stress}
mkdir -p "$logs"
mapfile -t tests < <(cd "$build/tests/e2e" && ls -- *_e2e_test | grep -E "$filter")
hogs=()
if [[ ${HOGS:-1} == 1 ]]; then
  for _ in $(seq "$(nproc)"); do (while :; do :; done) & hogs+=($!); done
fi
trap '((${#hogs[@]})) && kill "${hogs[@]}" 2>/dev/null' EXIT
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
pass=0; fail=0
for round in $(seq "$rounds"); do
  for t in "${tests[@]}"; do
    pids=()
    for copy in 1 2 3; do
      (cd "$build/tests/e2e" && sh "$here/run_e2e.sh" "./$t" > "$logs/$round-$t-$copy.log" 2>&1) & pids+=($!)
    done
    for i in 0 1 2; do
      if wait "${pids[$i]}"; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL round $round $t copy $((i + 1))"; fi
    done
  done
  echo "round $round: $pass passed, $fail failed so far"
done
echo "$pass passed, $fail failed"
[[ $fail -eq 0 ]]
