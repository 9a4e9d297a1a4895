# shellcheck shell=bash
# What the end-to-end scripts share: their folder and Python, the codec settings, one printed line
# per step, Wine paths, the staged host on one file, and failures counted so that a script runs
# all its checks and fails at the end. Sourced; the script sets stage, the staged tree.
# shellcheck disable=SC2034 # for the scripts' own steps
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck disable=SC2034
py=/usr/bin/python3
# shellcheck source=host/codec_settings.sh
source "$here/../../host/codec_settings.sh"

step() { printf '== %s\n' "$*"; }
winpath() { winepath -w "$1" 2>/dev/null; }
failures=0
failed() {
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

# need_codec NAME: the stage holds the codec library NAME, or the script ends here.
need_codec() {
    # shellcheck disable=SC2154 # stage is the sourcing script's
    [ -f "$stage/Playdeck/Input/$1" ] || {
        echo "no $1 in $stage/Playdeck/Input" >&2
        exit 1
    }
}

# host MODE FILE: the staged host on one file, its report shown; true when the report is ok.
host() {
    local mode=$1 file=$2 out
    out=$(wine "$stage/swxhost.exe" "$mode" "$(winpath "$file")" 2>&1 | tr -d '\r') || true
    printf '   %s\n' "$out"
    [[ "$out" == "ok: "* ]]
}

# checks_done NAME: the script's last step, which fails it when a check failed.
checks_done() {
    if [ "$failures" -ne 0 ]; then
        step "$1: $failures failures"
        exit 1
    fi
    step "$1: all checks passed"
}
