# shellcheck shell=bash
# What the batch benchmarks share: one printed line per step, the staged host and the copy floor
# run over many files, wall times and their best. Here and not in bench/, because ./run bench
# runs every script there. Sourced after build is set; needs wine on PATH and the prefix's
# server up.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck disable=SC2034 # for the benchmarks' own Python steps
py=/usr/bin/python3
# shellcheck disable=SC2154 # build is the sourcing script's
stage="$build/stage"
floor_exe="$build/bench/batch_copy_bench.exe"
# shellcheck source=host/codec_settings.sh
source "$top/host/codec_settings.sh"

step() { printf '== %s\n' "$*"; }
# Wine's drive Z: is the root; one winepath call per file would cost more than the copies.
winpaths() {
    local f
    for f in "$@"; do
        f=${f//\//\\}
        printf 'Z:%s\n' "$f"
    done
}

# make_work NAME: a scratch folder $work in the build's bench folder for this run; at exit it is
# removed and the codec settings as they were before are put back.
make_work() {
    work=$(mktemp -d "$build/bench/$1.XXXXXX")
    save_codec_settings
    trap end_work EXIT
}
end_work() {
    restore_codec_settings
    rm -rf "$work"
}

# seconds CMD...: wall time of one command, its output dropped; a failing command ends the bench.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >"$work/last.log" 2>&1 || {
        echo "failed: $*" >&2
        tail -n 5 "$work/last.log" >&2
        return 1
    }
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

plugin() { mapfile -t args < <(winpaths "$@") && wine "$stage/swxhost.exe" update "${args[@]}"; }
floor_flushed() { mapfile -t args < <(winpaths "$@") && wine "$floor_exe" --flush "${args[@]}"; }

# all_ok COUNT: the last timed plug-in run reported ok for COUNT files, or the bench ends.
all_ok() {
    grep -c '^ok: ' "$work/last.log" | grep -qx "$1" || {
        echo "the plug-in did not report ok for every file" >&2
        exit 1
    }
}

best() { printf '%s\n' "$@" | sort -g | head -n 1; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
rate() { printf '%.1f' "$(echo "$1 / $2" | bc -l)"; }
