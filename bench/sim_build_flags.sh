#!/bin/bash
# What the compiler and linker options do to the balance simulator's speed: the simulator and
# its bench built with the default options (RelWithDebInfo, -O2) and with each variant below,
# from this source tree, then `simulate_bench` of every build alternated on one core, round
# after round, so the default build is the baseline in the same run. The cores of some hosts
# run at two speeds and switch on their own: compare figures of one round, or the medians.
#
#   bash bench/sim_build_flags.sh                  # every variant
#   VARIANTS="o3 lto" ROUNDS=8 CORE=5 bash bench/sim_build_flags.sh
#
# ROOT (default /tmp/ma-sim-flags) holds the builds and is kept, so a second run only
# measures; JOBS (3) compiler jobs; GAMES and STAGES are the bench's arguments (8 30).
# Before measuring, each variant plays a small sweep that must give the default build's
# battles.csv byte for byte: an option that changes a single result is not a candidate.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
ROOT=${ROOT:-/tmp/ma-sim-flags}
JOBS=${JOBS:-3}
ROUNDS=${ROUNDS:-6}
GAMES=${GAMES:-8}
STAGES=${STAGES:-30}
CORE=${CORE:-$(taskset -cp $$ | sed 's/.*[,:-] *//')}
VARIANTS=${VARIANTS:-"o3 lto noplt nosi static all"}

flags() {
    case $1 in
        default) ;;
        o3) echo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O3 -g -DNDEBUG" ;;
        lto) echo "-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON" ;;
        noplt) echo "-DCMAKE_CXX_FLAGS=-fno-plt" ;;
        nosi) echo "-DCMAKE_CXX_FLAGS=-fno-semantic-interposition" ;;
        static) echo "-DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++ -static-libgcc" ;;
        all)
            echo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O3 -g -DNDEBUG"
            echo "-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON"
            echo "-DCMAKE_CXX_FLAGS=-fno-plt -fno-semantic-interposition"
            echo "-DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++ -static-libgcc"
            ;;
        *)
            echo "unknown variant $1" >&2
            exit 2
            ;;
    esac
}

build() {
    local name=$1 dir=$ROOT/$1 args=()
    while IFS= read -r f; do [ -n "$f" ] && args+=("$f"); done < <(flags "$name")
    if [ ! -x "$dir/simulate_bench" ]; then
        local t0=$SECONDS
        cmake -S "$SRC" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERGE_ARENA_TESTS=OFF \
            "${args[@]}" > "$dir.configure.log" 2>&1
        cmake --build "$dir" -j "$JOBS" --target merge-arena-simulate simulate_bench \
            > "$dir.build.log" 2>&1 || { echo "$name: build failed, see $dir.build.log" >&2; exit 1; }
        echo "$name: built in $((SECONDS - t0)) s (-j $JOBS)"
    fi
    rm -rf "$dir.sweep"
    "$dir/merge-arena-simulate" run --games 4 --stages 20 --seed 7 --jobs "$JOBS" \
        --out "$dir.sweep" > /dev/null 2>&1
}

mkdir -p "$ROOT"
all="default $VARIANTS"
for v in $all; do
    build "$v"
    if [ "$v" != default ] && ! cmp -s "$ROOT/default.sweep/battles.csv" "$ROOT/$v.sweep/battles.csv"; then
        echo "$v: the battles differ from the default build's; left out" >&2
        all=${all/ $v/}
    fi
done

echo "simulate_bench $GAMES $STAGES on core $CORE, $ROUNDS rounds (stages per core-second)"
declare -A figures
for r in $(seq 1 "$ROUNDS"); do
    line="round $r:"
    for v in $all; do
        f=$(cd /tmp && taskset -c "$CORE" "$ROOT/$v/simulate_bench" "$GAMES" "$STAGES" 2> /dev/null |
            awk '/stages per core-second/ {print $4}')
        figures[$v]="${figures[$v]:-} $f"
        line="$line $v $f"
    done
    echo "$line | load $(cut -d' ' -f1-3 /proc/loadavg)"
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
base=$(echo "${figures[default]}" | median)
for v in $all; do
    m=$(echo "${figures[$v]}" | median)
    best=$(echo "${figures[$v]}" | tr ' ' '\n' | sed '/^$/d' | sort -n | tail -1)
    awk -v v="$v" -v m="$m" -v b="$best" -v base="$base" \
        'BEGIN {printf "  %-8s median %5.0f  best %5.0f  median against default %.3f\n", v, m, b, m / base}'
done
