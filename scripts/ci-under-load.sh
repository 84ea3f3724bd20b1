#!/usr/bin/env bash
# Runs CI as a loaded 2-core machine would: each run clones the committed
# tree fresh and runs .ci/run pinned to two cores, with a busy loop on one
# of them. Prints one line per run and fails if any run failed.
# Usage: scripts/ci-under-load.sh [RUNS] [AT_ONCE]
#   RUNS     how many runs (default 5)
#   AT_ONCE  how many run side by side, each on a pair of cores of its own
#            (cores 0-1, 2-3, ...; default 1); only for a machine with that
#            many spare pairs
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
at_once=${2:-1}
cores=$(nproc --all)
if [ $((at_once * 2)) -gt "$cores" ]; then
  echo "ci-under-load: $at_once runs at once need $((at_once * 2)) cores; this machine has $cores" >&2
  exit 2
fi

source_tree=$PWD
commit=$(git rev-parse HEAD)  # every run tests this one, whatever is committed meanwhile
work=$(mktemp -d "${TMPDIR:-/tmp}/ci-under-load.XXXXXX")
echo "ci-under-load: $runs runs of .ci/run at ${commit:0:7}, $at_once at a time, logs in $work"

# One run on the pair of cores slot*2 and slot*2+1, the busy loop on the second.
run_once() {
  local run=$1 slot=$2
  local first=$((slot * 2)) second=$((slot * 2 + 1))
  local clone=$work/run-$run log=$work/run-$run.log
  git clone -q "$source_tree" "$clone" && git -C "$clone" checkout -q "$commit"
  taskset -c "$second" sh -c 'while :; do :; done' &
  local busy=$!
  local start=$SECONDS status=0
  (cd "$clone" && exec taskset -c "$first,$second" .ci/run) >"$log" 2>&1 || status=$?
  kill "$busy" 2>/dev/null
  wait "$busy" 2>/dev/null
  local took=$((SECONDS - start))
  if [ $status -eq 0 ]; then
    echo "run $run: passed in $took s (cores $first,$second)"
    rm -rf "$clone"
  else
    echo "run $run: FAILED with status $status in $took s (cores $first,$second); log: $log"
    grep -E "^not ok|FAILED|\[  FAILED  \]|Error|error:" "$log" | grep -v "^\[  FAILED  \] *[0-9]* test" | head -n 8 | sed 's/^/    /'
  fi
  return $status
}

failed=0
run=1
while [ $run -le "$runs" ]; do
  pids=()
  for slot in $(seq 0 $((at_once - 1))); do
    [ $run -le "$runs" ] || break
    run_once $run "$slot" &
    pids+=($!)
    run=$((run + 1))
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
done

echo "ci-under-load: $((runs - failed)) of $runs runs passed"
[ $failed -eq 0 ]
