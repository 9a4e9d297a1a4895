#!/usr/bin/env bash
# Builds the tag core's libFuzzer target natively with clang, ASan and UBSan, replays the
# committed corpus of hostile tags (and any seed folders), then fuzzes for a while.
# Usage: fuzz_smoke.sh SOURCE_DIR WORK_DIR SECONDS [WORKERS [SEED_DIR...]]
set -euo pipefail
src=$1
work=$2
seconds=$3
workers=${4:-1}
seeds=("$src/tests/mp3/corpus" "${@:5}")

mkdir -p "$work/found"
echo "== fuzz: build $work/parser_fuzz"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -Wall -Wextra -Werror -I"$src" "$src"/reference_codecs/mp3/core/*.cpp "$src/tests/mp3/fuzz/parser_fuzz.cpp" \
    -lz -o "$work/parser_fuzz"

echo "== fuzz: replay $(find "${seeds[@]}" -type f | wc -l) files of ${seeds[*]}"
"$work/parser_fuzz" -runs=0 -artifact_prefix="$work/" "${seeds[@]}" 2>"$work/replay.log" ||
    { tail -40 "$work/replay.log"; exit 1; }

# One worker fuzzes in this process; more run as libFuzzer's forked jobs sharing the corpus.
parallel=()
[ "$workers" -gt 1 ] && parallel=(-fork="$workers")
echo "== fuzz: ${seconds}s with $workers worker(s) from the seeds (new inputs in $work/found)"
(cd "$work" && "$work/parser_fuzz" "${parallel[@]}" -max_total_time="$seconds" -max_len=65536 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/found" "${seeds[@]}" 2>"$work/fuzz.log") || { tail -60 "$work/fuzz.log"; exit 1; }
# Forked jobs keep their statistics to themselves: their last progress line says the same.
grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|DONE|^#[0-9]+: cov:' "$work/fuzz.log" |
    tail -"$([ "$workers" -gt 1 ] && echo 1 || echo 3)" | tr '\n' ' ' || true
echo
