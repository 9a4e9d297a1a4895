#!/usr/bin/env bash
# Builds a codec core's libFuzzer target natively with clang, ASan and UBSan, replays the committed
# corpus of hostile inputs (and any seed folders), then fuzzes for a while.
# Usage: fuzz_smoke.sh mp3|flac|mp4 SOURCE_DIR WORK_DIR SECONDS [WORKERS [SEED_DIR...]]
set -euo pipefail
target=$1
src=$(cd "$2" && pwd)
seconds=$4
workers=${5:-1}
case "$target" in
mp3) cores=(mp3) fuzzer=tests/mp3/fuzz/parser_fuzz.cpp ;;
flac) cores=(mp3 flac) fuzzer=tests/flac/fuzz/flac_fuzz.cpp ;;
mp4) cores=(mp3 mp4) fuzzer=tests/mp4/fuzz/mp4_fuzz.cpp ;;
*) echo "fuzz: no target $target (mp3, flac or mp4)" >&2; exit 2 ;;
esac
seeds=("$src/tests/$target/corpus")
for seed in "${@:6}"; do
    seeds+=("$(cd "$seed" && pwd)")
done

mkdir -p "$3/found"
work=$(cd "$3" && pwd)
program=$work/$(basename "$fuzzer" .cpp)
sources=()
for core in "${cores[@]}"; do
    sources+=("$src/reference_codecs/$core/core/"*.cpp)
done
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
