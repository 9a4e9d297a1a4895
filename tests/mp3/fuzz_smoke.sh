#!/usr/bin/env bash
# Builds the tag core's libFuzzer target natively with clang, ASan and UBSan, replays the
# committed corpus of hostile tags, then fuzzes for a while.
# Usage: fuzz_smoke.sh SOURCE_DIR WORK_DIR SECONDS
set -euo pipefail
src=$1
work=$2
seconds=$3

mkdir -p "$work/found"
echo "== fuzz: build $work/parser_fuzz"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -Wall -Wextra -Werror -I"$src" "$src"/codecs/mp3/core/*.cpp "$src/tests/mp3/fuzz/parser_fuzz.cpp" \
    -lz -o "$work/parser_fuzz"

echo "== fuzz: replay $(ls "$src/tests/mp3/corpus" | wc -l) corpus files"
"$work/parser_fuzz" -runs=0 "$src/tests/mp3/corpus" 2>"$work/replay.log" ||
    { tail -40 "$work/replay.log"; exit 1; }

echo "== fuzz: ${seconds}s from the corpus (new inputs in $work/found)"
(cd "$work" && "$work/parser_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$work/found" "$src/tests/mp3/corpus" \
    2>"$work/fuzz.log") || { tail -60 "$work/fuzz.log"; exit 1; }
grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/fuzz.log" | tr '\n' ' '
echo
