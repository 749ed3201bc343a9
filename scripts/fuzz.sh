#!/usr/bin/env bash
# Runs the fuzz targets of build-fuzz/ (cmake --preset fuzz; cmake --build build-fuzz --target
# fuzz_all) over their seed corpora in fuzz/corpus/.
#
#   scripts/fuzz.sh smoke [SECONDS]   each target for SECONDS (default 10): the CI run
#   scripts/fuzz.sh long RUNS [TARGET...]  RUNS executions of each target (or those named)
#   scripts/fuzz.sh run TARGET FLAGS...    one target with libFuzzer flags of your own
#                                          (e.g. -fork=2 -max_total_time=1800)
#
# New inputs go to a scratch copy of the corpus, so the checked-in seeds never change. A crash
# leaves its input as build-fuzz/fuzz-findings/<target>/crash-*, to become a regression test.
set -euo pipefail

cd "${FUZZ_ROOT:-$(dirname "$0")/..}"
mode=${1:-smoke}
targets=(config_texts level_catalogue board_save remote_values driver_lines pvp_record)
bin=${FUZZ_BIN:-build-fuzz/fuzz}
findings=${FUZZ_FINDINGS:-build-fuzz/fuzz-findings}

run_one() {
  local name=$1; shift
  local exe=$bin/fuzz_$name
  # Quick runs: no leak scan after every input, short allocation stacks, a small quarantine.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:malloc_context_size=2:quarantine_size_mb=64}
  [ -x "$exe" ] || { echo "fuzz: $exe is missing; build the fuzz_all target first" >&2; return 1; }
  local scratch
  scratch=$(mktemp -d)
  mkdir -p "$findings/$name"
  cp -r "fuzz/corpus/$name/." "$scratch/"
  local rc=0
  # A stuck input is a finding too: 10 s per input, 2 GB of memory.
  # The plain power schedule: the default entropic one spends half the time on bookkeeping here.
  "$exe" "$scratch" -entropic=0 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name/" "$@" >"$findings/$name.log" 2>&1 || rc=$?
  rm -rf "$scratch"
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$findings/$name.log" | grep -o '[0-9]*$' || true)
  # Fork mode prints no final statistics: its last progress line has the total.
  [ -n "$execs" ] || execs=$(grep -o '^#[0-9]*' "$findings/$name.log" | tail -1 | tr -d '#' || true)
  if [ "$rc" -ne 0 ]; then
    echo "fuzz_$name: FAILED after $execs executions (see $findings/$name.log)"
    grep -m3 -E 'ERROR|property broken|SUMMARY' "$findings/$name.log" || true
    return 1
  fi
  echo "fuzz_$name: $execs executions, no crash"
}

case "$mode" in
  smoke)
    seconds=${2:-10}
    failed=0
    for t in "${targets[@]}"; do run_one "$t" -max_total_time="$seconds" || failed=1; done
    exit $failed
    ;;
  long)
    runs=${2:?give the number of executions}
    shift 2
    [ $# -gt 0 ] && targets=("$@")
    failed=0
    for t in "${targets[@]}"; do run_one "$t" -runs="$runs" || failed=1; done
    exit $failed
    ;;
  run)
    name=${2:?give a target}
    shift 2
    run_one "$name" "$@"
    ;;
  *)
    echo "usage: $0 smoke [SECONDS] | long RUNS [TARGET...] | run TARGET FLAGS..." >&2
    exit 2
    ;;
esac
