#!/usr/bin/env bash
# Screen scale benchmark: cached resolution against a device context per call.
# Usage: screen_scale.sh BUILD
set -euo pipefail
build=$1
printf '== %s\n' "screen_scale: ScaleX and ScaleY against a device context per call"
wine "$build/bench/screen_scale_bench.exe"
