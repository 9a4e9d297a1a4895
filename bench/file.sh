#!/usr/bin/env bash
# File benchmark: FileChecksum and ShiftFileTail on a 256 MiB file in a scratch folder, each
# against its plain loop in the same run. Usage: file.sh <build folder>
set -euo pipefail
build=$1
scratch=$(mktemp -d "$build/bench/file_bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
echo "== file bench: scratch folder $scratch"
wine "$build/bench/file_bench.exe" "$(winepath -w "$scratch")"
