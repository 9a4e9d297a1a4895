#!/usr/bin/env bash
# Builds a codec core's libFuzzer target natively with clang, ASan and UBSan, replays the committed
# corpus of hostile inputs (and any seed folders), then fuzzes for a while.
# Usage: fuzz_smoke.sh CODEC SOURCE_DIR WORK_DIR SECONDS [WORKERS [SEED_DIR...]]
# CODEC names a reference codec's folder: reference_codecs/CODEC/core with the tag layer is fuzzed by
# tests/CODEC/fuzz/CODEC_fuzz.cpp from the corpus tests/CODEC/corpus.
set -euo pipefail
target=$1
src=$(cd "$2" && pwd)
seconds=$4
workers=${5:-1}
fuzzer=tests/$target/fuzz/${target}_fuzz.cpp
if [ ! -d "$src/reference_codecs/$target/core" ] || [ ! -f "$src/$fuzzer" ]; then
    echo "fuzz: no target $target (no reference_codecs/$target/core or $fuzzer)" >&2
    exit 2
fi
seeds=("$src/tests/$target/corpus")
for seed in "${@:6}"; do
    seeds+=("$(cd "$seed" && pwd)")
done

mkdir -p "$3/found"
work=$(cd "$3" && pwd)
program=$work/$(basename "$fuzzer" .cpp)
# The codec's core over the tag layer that every codec shares.
sources=("$src/reference_codecs/tags/"*.cpp "$src/reference_codecs/$target/core/"*.cpp)
echo "== fuzz: build $program"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -Wall -Wextra -Werror -I"$src" "${sources[@]}" "$src/$fuzzer" -lz -o "$program"

# Both runs work in the work folder, so that what a failing input leaves stays out of the checkout.
echo "== fuzz: replay $(find "${seeds[@]}" -type f | wc -l) files of ${seeds[*]}"
(cd "$work" && "$program" -runs=0 -artifact_prefix="$work/" "${seeds[@]}" 2>"$work/replay.log") ||
    { tail -40 "$work/replay.log"; exit 1; }

# One worker fuzzes in this process; more run as libFuzzer's forked jobs sharing the corpus.
parallel=()
[ "$workers" -gt 1 ] && parallel=(-fork="$workers")
echo "== fuzz: ${seconds}s with $workers worker(s) from the seeds (new inputs in $work/found)"
(cd "$work" && "$program" "${parallel[@]}" -max_total_time="$seconds" -max_len=65536 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/found" "${seeds[@]}" 2>"$work/fuzz.log") || { tail -60 "$work/fuzz.log"; exit 1; }
# Forked jobs keep their statistics to themselves: their last progress line says as much.
{ grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/fuzz.log" ||
    grep -E '^#[0-9]+: ' "$work/fuzz.log" | tail -n 1; } | tr '\n' ' '
echo
