#!/usr/bin/env bash
# Assembles an install tree for tag_job_bench (the program, the plug-in, 50 copies of the bench
# codec) in a folder of its own, runs it under Wine and removes the folder again.
# Usage: tag_job.sh BUILD
set -euo pipefail
build=$1
tree=$(mktemp -d "$build/bench/tag_job.XXXXXX")
trap 'rm -rf "$tree"' EXIT

printf '== %s\n' "tag_job: install tree with 50 codec libraries in $tree"
mkdir -p "$tree/Compression" "$tree/Playdeck/Input"
cp "$build/bench/tag_job_bench.exe" "$tree/"
cp "$build/stage/Compression/swxtag.dll" "$tree/Compression/"
for k in $(seq -w 0 49); do
    cp "$build/fixtures/bench_codec.dll" "$tree/Playdeck/Input/codec$k.dll"
done
printf '== %s\n' "tag_job: 10,000 files through the plug-in and directly, in one folder and in folders of 20, then 50-library scans"
wine "$tree/tag_job_bench.exe"
