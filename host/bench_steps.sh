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

# A Windows command line holds at most 32,767 characters: a batch goes to as few processes as its
# paths fit in, each command line at most batch_line_limit characters (paths quoted, spaced).
batch_line_limit=30000
batch_runner=wine
# on_files PROGRAM [OPTION...] -- FILE...: the Windows program, with the options, on the files as
# Windows paths, one process per group that fits; fails at the first process that fails.
on_files() {
    local fixed=() group=() paths=() base=0 length path
    while [ "$1" != -- ]; do
        fixed+=("$1")
        base=$((base + ${#1} + 3))
        shift
    done
    shift
    mapfile -t paths < <(winpaths "$@")
    length=$base
    for path in "${paths[@]}"; do
        if [ "${#group[@]}" -gt 0 ] && [ $((length + ${#path} + 3)) -gt "$batch_line_limit" ]; then
            "$batch_runner" "${fixed[@]}" "${group[@]}" || return 1
            group=()
            length=$base
        fi
        group+=("$path")
        length=$((length + ${#path} + 3))
    done
    [ "${#group[@]}" -eq 0 ] || "$batch_runner" "${fixed[@]}" "${group[@]}"
}
# processes_for PROGRAM [OPTION...] -- FILE...: how many processes on_files starts for that.
processes_for() {
    local count=0
    count_process() { count=$((count + 1)); }
    batch_runner=count_process on_files "$@"
    echo "$count"
}

plugin() { on_files "$stage/swxhost.exe" update -- "$@"; }
floor_flushed() { on_files "$floor_exe" --flush -- "$@"; }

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
