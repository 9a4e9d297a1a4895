#!/usr/bin/env bash
# The batch job: 200 MP3 files of about 4 MiB turned from ID3v2.3 into ID3v2.4 through the
# plug-in (swxhost update, WriteVersion 4), timed in the same run against mid3v2 --convert,
# eyeD3 --to-v2.4 and the floor of our own flow (two plain copies of each file through a 32 KiB
# buffer), each on its own copies of the same files; then the plug-in's cost per file against
# the floor at 1, 4, 16 and 64 MiB. Usage: batch.sh BUILD
# For a shorter run: BATCH_FILES sets the number of files (default 200), BATCH_SIZES the sizes of
# the series in MiB (default "1 4 16 64"; empty skips it). BATCH_COMPARE_STAGE names the staged
# tree of another build (an older checkout, say), whose plug-in is timed in the same rounds.
set -euo pipefail
build=$1
# shellcheck source=host/bench_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../host/bench_steps.sh"
files=${BATCH_FILES:-200}
sizes=${BATCH_SIZES-1 4 16 64}
compare_stage=${BATCH_COMPARE_STAGE:-}
rounds=3

make_work batch WriteVersion WriteID3v1
# The other tools keep the ID3v1 tag; so does the plug-in here, so all write the same file.
set_codec_setting WriteVersion 4
set_codec_setting WriteID3v1 1

# make_set NAME MIB COUNT: COUNT copies of the template of that size in a folder of their own.
make_set() {
    local template="$work/template-$2.mp3"
    [ -f "$template" ] || "$py" "$top/bench/batch_files.py" "$template" "$2"
    copy_set "$1" "$template" "$3"
}
set_files() { printf '%s\n' "$work/$1"/f*.mp3; }

other_plugin() { on_files "$compare_stage/swxhost.exe" update -- "$@"; }
floor() { on_files "$floor_exe" -- "$@"; }

# Every file of the set starts with an ID3v2.4 header now.
all_v24() {
    local f
    for f in "$work/$1"/f*.mp3; do
        [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' ')" = "49443304" ] || {
            echo "not ID3v2.4 after the run: $f" >&2
            return 1
        }
    done
}

ms() { printf '%.1f' "$(echo "$1 * 1000 / $2" | bc -l)"; }

step "batch: $files files of about 4 MiB (ID3v2.3 with a picture, ID3v1) in $work"
make_set plugin 4 "$files"
make_set floor 4 "$files"
make_set floorflush 4 "$files"
mapfile -t plugin_files < <(set_files plugin)
mapfile -t floor_files < <(set_files floor)
mapfile -t flushed_files < <(set_files floorflush)
size=$(stat -c %s "${plugin_files[0]}")
if [ -n "$compare_stage" ]; then
    make_set other 4 "$files"
    mapfile -t other_files < <(set_files other)
fi

step "batch: plug-in and floor, best of $rounds rounds each, alternating"
plugin_times=() floor_times=() flushed_times=() other_times=()
for _ in $(seq "$rounds"); do
    floor_times+=("$(seconds floor "${floor_files[@]}")")
    plugin_times+=("$(seconds plugin "${plugin_files[@]}")")
    all_ok "$files"
    flushed_times+=("$(seconds floor_flushed "${flushed_files[@]}")")
    [ -z "$compare_stage" ] || other_times+=("$(seconds other_plugin "${other_files[@]}")")
done
all_v24 plugin
t_plugin=$(best "${plugin_times[@]}")
t_floor=$(best "${floor_times[@]}")
t_flushed=$(best "${flushed_times[@]}")
rm -rf "$work/plugin" "$work/floor" "$work/floorflush" "$work/other"

step "batch: mid3v2 --convert and eyeD3 --to-v2.4 on fresh copies"
make_set mid3v2 4 "$files"
mapfile -t mid_files < <(set_files mid3v2)
t_mid=$(seconds mid3v2 --convert "${mid_files[@]}")
all_v24 mid3v2
rm -rf "$work/mid3v2"
make_set eyed3 4 "$files"
mapfile -t eye_files < <(set_files eyed3)
t_eye=$(seconds eyeD3 --no-color --to-v2.4 "${eye_files[@]}")
all_v24 eyed3
rm -rf "$work/eyed3"

printf '   file size %d bytes\n' "$size"
n_plugin=$(processes_for "$stage/swxhost.exe" update -- "${plugin_files[@]}")
[ "$n_plugin" = 1 ] || printf '   (the command lines of %d files take %d processes)\n' "$files" "$n_plugin"
printf '   %-34s %7.2f s %7s files/s\n' "plug-in (swxhost update)" "$t_plugin" "$(rate "$files" "$t_plugin")"
printf '   %-34s %7.2f s %7s files/s\n' "floor: two plain copies" "$t_floor" "$(rate "$files" "$t_floor")"
printf '   %-34s %7.2f s %7s files/s\n' "floor with flush and write-through" "$t_flushed" "$(rate "$files" "$t_flushed")"
printf '   %-34s %7.2f s %7s files/s\n' "mid3v2 --convert" "$t_mid" "$(rate "$files" "$t_mid")"
printf '   %-34s %7.2f s %7s files/s\n' "eyeD3 --to-v2.4" "$t_eye" "$(rate "$files" "$t_eye")"
printf '   plug-in time / floor time: %s (target 1.25); / flushed floor: %s\n' \
    "$(ratio "$t_plugin" "$t_floor")" "$(ratio "$t_plugin" "$t_flushed")"
if [ -n "$compare_stage" ]; then
    t_other=$(best "${other_times[@]}")
    printf '   %-34s %7.2f s %7s files/s\n' "plug-in of the other build" "$t_other" \
        "$(rate "$files" "$t_other")"
    printf '   plug-in time / the other build'"'"'s: %s\n' "$(ratio "$t_plugin" "$t_other")"
fi
printf '   plug-in time / mid3v2 time: %s; / eyeD3 time: %s (both rewrite in place into padding)\n' \
    "$(ratio "$t_plugin" "$t_mid")" "$(ratio "$t_plugin" "$t_eye")"

[ -n "$sizes" ] || exit 0
# Fixed costs (process start, plug-in load, codec scan) are measured on their own and taken off,
# so that the figures below are what one more file costs.
step "batch: cost per file by size, 512 MiB of files at each size, start-up cost taken off"
# A file without tags: the job reads none, and the codec finds nothing to remove.
cp "$work/template-4.mp3" "$work/untagged.mp3"
"$py" -c 'import sys, mutagen.id3; mutagen.id3.delete(sys.argv[1], delete_v1=True)' "$work/untagged.mp3"
: >"$work/empty.bin"
start_plugin=$(best "$(seconds plugin "$work/untagged.mp3")" "$(seconds plugin "$work/untagged.mp3")")
start_floor=$(best "$(seconds floor_flushed "$work/empty.bin")" "$(seconds floor_flushed "$work/empty.bin")")
for mib in $sizes; do
    count=$((512 / mib))
    make_set plugin "$mib" "$count"
    make_set floor "$mib" "$count"
    make_set floorflush "$mib" "$count"
    mapfile -t plugin_files < <(set_files plugin)
    mapfile -t floor_files < <(set_files floor)
    mapfile -t flushed_files < <(set_files floorflush)
    plugin_times=() floor_times=() flushed_times=()
    for _ in $(seq "$rounds"); do
        floor_times+=("$(seconds floor "${floor_files[@]}")")
        plugin_times+=("$(seconds plugin "${plugin_files[@]}")")
        flushed_times+=("$(seconds floor_flushed "${flushed_files[@]}")")
    done
    # One start-up for each process the set's command lines take.
    n_plugin=$(processes_for "$stage/swxhost.exe" update -- "${plugin_files[@]}")
    n_floor=$(processes_for "$floor_exe" -- "${floor_files[@]}")
    n_flushed=$(processes_for "$floor_exe" --flush -- "${flushed_files[@]}")
    t_plugin=$(echo "$(best "${plugin_times[@]}") - $start_plugin * $n_plugin" | bc -l)
    t_floor=$(echo "$(best "${floor_times[@]}") - $start_floor * $n_floor" | bc -l)
    t_flushed=$(echo "$(best "${flushed_times[@]}") - $start_floor * $n_flushed" | bc -l)
    [ "$n_plugin$n_floor$n_flushed" = 111 ] ||
        printf '   (%d, %d and %d processes for the command lines of the sets)\n' "$n_plugin" \
            "$n_floor" "$n_flushed"
    printf '   %2d MiB x %3d: plug-in %6s ms/file (%5s ms/MiB); floor %6s, flushed %6s ms/file;' \
        "$mib" "$count" "$(ms "$t_plugin" "$count")" "$(ms "$t_plugin" $((count * mib)))" \
        "$(ms "$t_floor" "$count")" "$(ms "$t_flushed" "$count")"
    printf ' ratios %s, %s\n' "$(ratio "$t_plugin" "$t_floor")" "$(ratio "$t_plugin" "$t_flushed")"
    rm -rf "$work/plugin" "$work/floor" "$work/floorflush"
done
