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

# make_work NAME SETTING...: a scratch folder $work in the build's bench folder for this run; the
# named codec settings are noted and unset until the bench sets them, so that the codec's
# defaults apply. At exit the folder is removed and the settings are put back as they were.
make_work() {
    mkdir -p "$build/bench"
    work=$(mktemp -d "$build/bench/$1.XXXXXX")
    shift
    codec_settings=("$@")
    save_codec_settings
    trap end_work EXIT
    local name
    for name in "$@"; do
        set_codec_setting "$name" -
    done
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

# copy_set NAME TEMPLATE [COUNT]: COUNT copies of TEMPLATE (default $files), f1.EXT on with the
# numbers padded alike, in a fresh folder $work/NAME, synced so that no timed run pays for them.
copy_set() {
    local dir="$work/$1" k
    rm -rf "$dir"
    mkdir -p "$dir"
    for k in $(seq -w 1 "${3:-$files}"); do cp "$2" "$dir/f$k.${2##*.}"; done
    sync
}

# synced JOB FILE...: JOB on the files, then every file fsynced, so that a tool that leaves its
# writes in the page cache is timed at the durability of one that flushes them.
synced() { "$@" && sync "${@:2}"; }

# best_of_rounds JOB TEMPLATE [all_ok]: JOB's best wall time over $rounds rounds, each on a fresh
# set $work/JOB of copies of TEMPLATE made before $work/marker is touched; with all_ok, each
# run must have reported ok for every file.
best_of_rounds() {
    local runs=() set
    # shellcheck disable=SC2154 # rounds is the sourcing script's
    for _ in $(seq "$rounds"); do
        copy_set "$1" "$2"
        sleep 0.01
        touch "$work/marker"
        mapfile -t set < <(printf '%s\n' "$work/$1"/f*)
        runs+=("$(seconds "$1" "${set[@]}")")
        [ -z "${3:-}" ] || all_ok "$files"
    done
    best "${runs[@]}"
}

# usage_of PROGRAM ARG...: what the program wrote to storage and its minor page faults, from the
# kernel's account of the process once it has ended: "BYTES FAULTS".
usage_of() {
    "$py" -c 'import os, subprocess, sys
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, _, usage = os.wait4(child.pid, 0)
print(usage.ru_oublock * 512, usage.ru_minflt)' "$@"
}

# written_per_file COUNT JOB FILE...: the bytes JOB writes into files of the work folder, per file
# of COUNT: every write, pwrite, writev and the splice, copy and sendfile calls that write a file
# (AtomicParsley copies with splice), as strace sees them with the paths of their descriptors.
# JOB runs in a bash of its own: a job that is a function of the bench is exported beforehand.
written_per_file() {
    local count=$1
    shift
    export -f plugin on_files winpaths
    export stage work py top batch_line_limit batch_runner
    strace -f -qq -y -o "$work/io.trace" \
        -e trace=write,pwrite64,writev,pwritev,splice,copy_file_range,sendfile \
        bash -c '"$@"' job "$@" >/dev/null 2>&1 || {
        echo "$1 failed under strace" >&2
        exit 1
    }
    awk -v dir="$work/" '
        # The descriptor a call writes to: the first argument, or the third for splice and
        # copy_file_range.
        match($0, /(write|pwrite64|writev|pwritev|splice|copy_file_range|sendfile)\(/) {
            call = substr($0, RSTART, RLENGTH - 1)
            n = split(substr($0, RSTART + RLENGTH), args, ", ")
            target = (call == "splice" || call == "copy_file_range") ? args[3] : args[1]
            if (index(target, "<" dir) && match($0, /= [0-9]+$/)) total += substr($0, RSTART + 2)
        }
        END { printf "%d\n", total / '"$count"' }' "$work/io.trace"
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
