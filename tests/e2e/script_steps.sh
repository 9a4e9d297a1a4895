# shellcheck shell=bash
# What the end-to-end scripts share: one printed line per step, Wine paths, and failures counted
# so that a script runs all its checks and fails at the end. Sourced.
step() { printf '== %s\n' "$*"; }
winpath() { winepath -w "$1" 2>/dev/null; }
failures=0
failed() {
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}
