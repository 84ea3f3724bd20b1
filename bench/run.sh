#!/usr/bin/env bash
# Measures the running game and prints one markdown table (see bench/README.md).
#
# Builds two bench-only versions of the game in build dirs of their own:
#   trace build  -DKELVARO_TRACE=ON                              (the game's own pace)
#   busy build   -DKELVARO_TRACE=ON -DKELVARO_BENCH_SPAWN_MS=300  (a submarine every 300 ms)
# and handoff_floor (the machine's own cost for a crossing's hand-offs),
# then starts a private Xvfb, plays the game with xdotool and reads /proc;
# then, where weston is installed, the same under weston (bench/wayland.py).
# Takes about 3 minutes when nothing is built yet, under 2 when it is.
#
# Settings (environment): KELVARO_SRC (source tree, default: this repo),
# BENCH_TRACE_DIR, BENCH_BUSY_DIR (build dirs), BENCH_LOGS (traces and the
# table), BENCH_SPAWN_MS (busy build's spawn period, default 300),
# BENCH_BUSY_SECONDS (busy window, default 30), BENCH_BEFORE_SRC (another
# source tree, say the commit before a change: it is built and measured
# first, in the same run, and the table shows its figures beside this one's).
set -euo pipefail

began=$SECONDS
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/lib.sh"
src=${KELVARO_SRC:-$(dirname "$here")}
trace_dir=${BENCH_TRACE_DIR:-$src/build-bench-trace}
busy_dir=${BENCH_BUSY_DIR:-$src/build-bench-busy}
logs=${BENCH_LOGS:-$trace_dir/bench-logs}
spawn_ms=${BENCH_SPAWN_MS:-300}
busy_seconds=${BENCH_BUSY_SECONDS:-30}
before_src=${BENCH_BEFORE_SRC:-}
jobs=2

say() { echo "[run.sh] $*" >&2; }

for tool in cmake Xvfb xdotool /usr/bin/python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { say "missing: $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
mkdir -p "$logs"

# ---- Builds ----------------------------------------------------------------
# build_pair SOURCE TRACE_DIR BUSY_DIR LOGS: the trace and busy builds of one tree.
build_pair() {
  local source=$1 trace=$2 busy=$3 out=$4
  say "building the trace build of $source in $trace"
  cmake -S "$source" -B "$trace" -DCMAKE_BUILD_TYPE=Release -DKELVARO_TRACE=ON -DKELVARO_BENCH_SPAWN_MS= \
    >"$out/configure-trace.log" 2>&1 || { say "configure failed, see $out/configure-trace.log"; exit 1; }
  cmake --build "$trace" -j$jobs --target kelvaro xclose >"$out/build-trace.log" 2>&1 \
    || { say "build failed, see $out/build-trace.log"; exit 1; }
  say "building the busy build (a submarine every $spawn_ms ms) in $busy"
  cmake -S "$source" -B "$busy" -DCMAKE_BUILD_TYPE=Release -DKELVARO_TRACE=ON -DKELVARO_BENCH_SPAWN_MS="$spawn_ms" \
    >"$out/configure-busy.log" 2>&1 || { say "configure failed, see $out/configure-busy.log"; exit 1; }
  cmake --build "$busy" -j$jobs --target kelvaro >"$out/build-busy.log" 2>&1 \
    || { say "build failed, see $out/build-busy.log"; exit 1; }
}

if [ -n "$before_src" ]; then
  mkdir -p "$logs/before"
  build_pair "$before_src" "$trace_dir/before-trace" "$trace_dir/before-busy" "$logs/before"
fi
build_pair "$src" "$trace_dir" "$busy_dir" "$logs"
canvas_bench=""
if cmake --build "$trace_dir" -j$jobs --target canvas_bench >>"$logs/build-trace.log" 2>&1; then
  canvas_bench=$trace_dir/bench/canvas_bench
else
  say "canvas_bench was not built (Google Benchmark missing?): its row is left out"
fi
# The floor is measured beside both trees, by this tree's program.
cmake --build "$trace_dir" -j$jobs --target handoff_floor >>"$logs/build-trace.log" 2>&1 \
  || { say "handoff_floor was not built, see $logs/build-trace.log"; exit 1; }
say "builds done after $((SECONDS - began)) s"

# ---- A private X server ----------------------------------------------------
# No window manager: the game's window sits where it asks to be (339,193).
start_xvfb 1600x1200 "$logs/xvfb.log"
display=$xvfb_display
say "Xvfb on $display"
# On any exit, before the X server ends: the measuring script (which kills
# its game on TERM), by its id.
measure_pid=""
stop_measuring() {
  if [ -n "$measure_pid" ] && kill -0 "$measure_pid" 2>/dev/null; then
    kill -TERM "$measure_pid" 2>/dev/null || true
    wait "$measure_pid" 2>/dev/null || true
  fi
}
at_exit stop_measuring
trap 'exit 130' INT
trap 'exit 143' TERM

# ---- Measuring -------------------------------------------------------------
# measure TRACE_DIR BUSY_DIR LOGS [more arguments]: plays both builds of one tree.
# In the background so that a TERM or INT reaches the trap at once.
measure() {
  local trace=$1 busy=$2 out=$3
  shift 3
  DISPLAY=$display /usr/bin/python3 "$here/measure.py" --trace-game "$trace/app/kelvaro" \
    --busy-game "$busy/app/kelvaro" --xclose "$trace_dir/tests/tools/xclose" --logs "$out" \
    --busy-seconds "$busy_seconds" --xserver-pid "$xvfb_pid" --handoff-floor "$trace_dir/bench/handoff_floor" \
    "$@" >"$out/table.md" &
  measure_pid=$!
  local status=0
  wait "$measure_pid" || status=$?
  measure_pid=""
  return $status
}

status=0
args=()
if [ -n "$before_src" ]; then
  say "measuring the tree before: $before_src"
  measure "$trace_dir/before-trace" "$trace_dir/before-busy" "$logs/before" || status=$?
  args+=(--before "$logs/before/table.json")
  say "measuring this tree: $src"
fi
[ -n "$canvas_bench" ] && args+=(--canvas-bench "$canvas_bench")
measure "$trace_dir" "$busy_dir" "$logs" "${args[@]}" || status=$?

cat "$logs/table.md"
echo

# ---- Under weston ------------------------------------------------------------
# The same builds under a weston of its own (nested in its own Xvfb), as a
# native Wayland client beside an X client of XWayland (bench/wayland.py).
if command -v weston >/dev/null; then
  mkdir -p "$logs/wayland"
  say "measuring under weston: native Wayland beside XWayland"
  /usr/bin/python3 "$here/wayland.py" --trace-game "$trace_dir/app/kelvaro" --busy-game "$busy_dir/app/kelvaro" \
    --logs "$logs/wayland" --busy-seconds "$busy_seconds" >"$logs/wayland/table.md" &
  measure_pid=$!
  wait "$measure_pid" || status=$?
  measure_pid=""
  cat "$logs/wayland/table.md"
  echo
fi
echo "run.sh took $((SECONDS - began)) s; traces and logs in $logs"
exit $status
