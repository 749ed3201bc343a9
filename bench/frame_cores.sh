#!/usr/bin/env bash
# Frame time of the OpenGL path and its bare loop (and, with PATHS, any other paths of
# frame_bench) on 1, 2, 4 and all cores, both sizes: one table row per path, size and core
# count, with the load average beside each run. The cores are given with taskset and
# llvmpipe's thread count set to match (none of its own on one core, as frame_bench itself
# sets it), also for an older build. Run: bash bench/frame_cores.sh
# BENCH=path measures another build of frame_bench (an older one, say) the same way;
# ROUNDS=n repeats the whole sweep.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${BENCH:-./build/frame_bench}
paths=${PATHS:-gl|bare_gl}
rounds=${ROUNDS:-1}
all=$(nproc)
printf '%-8s %-18s %-10s %5s %8s %8s %8s  %s\n' round path size cores p50_ms p99_ms cpu_ms load
for round in $(seq "$rounds"); do
  for cores in 1 2 4 "$all"; do
    [ "$cores" -le "$all" ] || continue
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    threads=$cores
    [ "$cores" -gt 1 ] || threads=0
    LP_NUM_THREADS=$threads taskset -c "0-$((cores - 1))" "$bench" --benchmark_filter="BM_Frame/($paths)/" \
      --benchmark_format=csv 2>/dev/null |
      awk -F, -v cores="$cores" -v load="$load" -v round="$round" '
        NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i }; next }
        {
          split($1, n, "/"); gsub(/"/, "", n[2])
          printf "%-8s %-18s %-10s %5s %8.2f %8.2f %8.2f  %s\n", round, n[2], n[3] "x" n[4], cores,
            $col["p50_ms"], $col["p99_ms"], $col["cpu_ms"], load
        }'
  done
done
