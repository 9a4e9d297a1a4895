#!/usr/bin/env bash
# Builds the FLAC tag core's libFuzzer target natively with clang, ASan and UBSan, replays the
# committed corpus of hostile files, then fuzzes for a while.
# Usage: fuzz_smoke.sh SOURCE_DIR WORK_DIR SECONDS [WORKERS]
set -euo pipefail
src=$1
seconds=$3
workers=${4:-1}

mkdir -p "$2/found"
work=$(cd "$2" && pwd)
echo "== fuzz: build $work/flac_fuzz"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -Wall -Wextra -Werror -I"$src" "$src"/reference_codecs/mp3/core/*.cpp "$src"/reference_codecs/flac/core/*.cpp \
    "$src/tests/flac/fuzz/flac_fuzz.cpp" -lz -o "$work/flac_fuzz"

echo "== fuzz: replay $(ls "$src/tests/flac/corpus" | wc -l) corpus files"
(cd "$work" && "$work/flac_fuzz" -runs=0 "$src/tests/flac/corpus" 2>"$work/replay.log") ||
    { tail -40 "$work/replay.log"; exit 1; }

echo "== fuzz: ${seconds}s from the corpus with $workers worker(s) (new inputs in $work/found)"
parallel=()
if [ "$workers" -gt 1 ]; then
    parallel=(-fork="$workers")
fi
(cd "$work" && "$work/flac_fuzz" "${parallel[@]}" -max_total_time="$seconds" -max_len=65536 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$work/found" "$src/tests/flac/corpus" \
    2>"$work/fuzz.log") || { tail -60 "$work/fuzz.log"; exit 1; }
# With workers, libFuzzer prints no final stats: the last progress line says as much.
{ grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/fuzz.log" ||
    grep -E '^#[0-9]+: ' "$work/fuzz.log" | tail -n 1; } | tr '\n' ' '
echo
