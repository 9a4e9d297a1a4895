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

# use_codec NAME SETTING...: the stage holds the codec library NAME, or the script ends here; the
# named codec settings are noted, put back when the script ends, and unset until a step sets
# them, so that the codec's defaults apply.
use_codec() {
    # shellcheck disable=SC2154 # stage is the sourcing script's
    [ -f "$stage/Playdeck/Input/$1" ] || {
        echo "no $1 in $stage/Playdeck/Input" >&2
        exit 1
    }
    shift
    codec_settings=("$@")
    save_codec_settings
    trap restore_codec_settings EXIT
    local name
    for name in "$@"; do
        set_codec_setting "$name" -
    done
}

# swxhost ARGS...: the staged host, ended after swxhost_limit seconds with a line saying so, so
# that a hang is named rather than left to CTest's time-out.
swxhost_limit=300
swxhost() {
    local status=0
    timeout -k 10 "$swxhost_limit" wine "$stage/swxhost.exe" "$@" || status=$?
    [ "$status" != 124 ] || echo "swxhost did not end within $swxhost_limit s: $*"
    return "$status"
}

# host MODE FILE: the staged host on one file, its report shown; true when the report is ok.
host() {
    local mode=$1 file=$2 out
    out=$(swxhost "$mode" "$(winpath "$file")" 2>&1 | tr -d '\r') || true
    printf '   %s\n' "$out"
    [[ "$out" == "ok: "* ]]
}

# report_verdicts PASS HOSTLOG CHECKLOG NAME...: for each file, the host's line in HOSTLOG must be
# "ok: NAME" and the checker's verdict in CHECKLOG ("checked NAME" or "FAILED NAME" and its reasons
# below) "checked"; otherwise the file fails, with both shown.
report_verdicts() {
    local pass=$1 hostlog=$2 checklog=$3 name line result
    shift 3
    for name in "$@"; do
        line=$(grep -F -- " $name" "$hostlog" | head -n 1) || true
        result=$(awk -v n="$name" '$2 == n { print $1 }' "$checklog")
        [ "$line" = "ok: $name" ] || result=FAILED
        [ "$result" = checked ] && continue
        failed "$pass $name"
        printf '   host: %s\n' "$line"
        if [ -z "$result" ]; then
            printf '   no verdict from the checker:\n'
            tail -n 5 "$checklog"
        fi
        awk -v n="$name" '$1 ~ /^(checked|FAILED)$/ { on = ($2 == n); next } on' "$checklog"
    done
}

# checks_done NAME: the script's last step, which fails it when a check failed.
checks_done() {
    if [ "$failures" -ne 0 ]; then
        step "$1: $failures failures"
        exit 1
    fi
    step "$1: all checks passed"
}

# Moments of a job found from what it does to a folder, not from timings: inotifywait reports each
# change there as one "EVENTS NAME" line. The kernel merges a report into the one before when the
# two are equal and the first is not read yet, so a moment is "the K-th run of equal reports",
# which no merging changes; watch_runs holds the runs read since watch_start, in order.
watch_sentinel=.swx-watch-end

# watch_start FOLDER: reports of changes in FOLDER from now on.
watch_start() {
    watch_folder=$1
    watch_runs=()
    watch_fifo=$(mktemp -u "${TMPDIR:-/tmp}/swx-watch.XXXXXX")
    mkfifo "$watch_fifo"
    inotifywait -m -e create,modify,attrib,close_write,moved_from,moved_to,delete \
        --format '%e %f' "$watch_folder" >"$watch_fifo" 2>"$watch_fifo.log" &
    watch_pid=$!
    exec {watch_fd}<"$watch_fifo"
    local k
    for k in $(seq 300); do
        grep -q '^Watches established' "$watch_fifo.log" && return 0
        kill -0 "$watch_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "watch: no watch on $watch_folder after $((k / 10)) s: $(cat "$watch_fifo.log")" >&2
    watch_stop
    return 1
}

watch_stop() {
    kill "$watch_pid" 2>/dev/null || true
    wait "$watch_pid" 2>/dev/null || true
    exec {watch_fd}<&-
    rm -f "$watch_fifo" "$watch_fifo.log" "$watch_folder/$watch_sentinel"
}

# watch_read SECONDS: one report; a new run of watch_runs (watch_new=1) unless it equals the
# last. False when none came within SECONDS. The sentinel's own reports are read and left out.
watch_line=""
watch_new=0
watch_read() {
    watch_new=0
    read -r -t "$1" -u "$watch_fd" watch_line || return 1
    [[ "$watch_line" == *" $watch_sentinel" ]] && return 0
    [ "${#watch_runs[@]}" -gt 0 ] && [ "${watch_runs[-1]}" = "$watch_line" ] && return 0
    watch_runs+=("$watch_line")
    watch_new=1
}

# watch_settle SECONDS: reads every report of what was done so far (a sentinel file is made and
# its report waited for, as the kernel keeps reports in order); false after SECONDS.
watch_settle() {
    local deadline=$((${EPOCHREALTIME/./} + $1 * 1000000))
    touch "$watch_folder/$watch_sentinel"
    while [ "${EPOCHREALTIME/./}" -lt "$deadline" ]; do
        watch_read 0.2 || continue
        [ "$watch_line" = "CREATE $watch_sentinel" ] && rm -f "$watch_folder/$watch_sentinel" &&
            return 0
    done
    echo "watch: waited $1 s for the report of $watch_sentinel in $watch_folder" >&2
    return 1
}

# watch_runs_of LINE: how many runs of LINE watch_runs holds.
watch_runs_of() {
    local run n=0
    for run in "${watch_runs[@]}"; do [ "$run" = "$1" ] && n=$((n + 1)); done
    echo "$n"
}

# watch_until LINE K SECONDS PID: waits for the K-th run of LINE while PID runs. 0 when it came;
# 2 when PID ended before it (every report of PID read); 1, with a message saying what it waited
# for, when SECONDS passed.
watch_until() {
    local line=$1 runs=$2 seconds=$3 pid=$4 seen deadline
    seen=$(watch_runs_of "$line")
    deadline=$((${EPOCHREALTIME/./} + seconds * 1000000))
    while [ "$seen" -lt "$runs" ]; do
        if watch_read 0.1; then
            [ "$watch_new" = 1 ] && [ "$watch_line" = "$line" ] && seen=$((seen + 1))
        elif ! kill -0 "$pid" 2>/dev/null; then
            watch_settle 30 || return 1
            [ "$(watch_runs_of "$line")" -ge "$runs" ] || return 2
            return 0
        fi
        if [ "${EPOCHREALTIME/./}" -ge "$deadline" ]; then
            echo "watch: waited $seconds s for run $runs of \"$line\" in $watch_folder" >&2
            return 1
        fi
    done
}
