#!/usr/bin/env bash
# The FLAC batch job: 100 FLAC files of about 10 MB (flac's own comments, a cover, 8 KiB of
# padding) updated through the plug-in (swxhost update, one process for all files), timed in the
# same run against metaflac (every comment and picture removed in one process, then imported
# back in a second), mutagen (bench/flac_batch_mutagen.py, one process) and the floor of the MP3
# flow (two flushed copies of each file), each on its own copies of the same files.
# Usage: flac_batch.sh BUILD. FLAC_BATCH_FILES sets the number of files (default 100).
set -euo pipefail
build=$1
# shellcheck source=host/bench_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../host/bench_steps.sh"
files=${FLAC_BATCH_FILES:-100}
rounds=3
codec_settings=(Padding KeepFileTime)

mkdir -p "$build/bench"
make_work flac_batch
set_codec_setting Padding -
set_codec_setting KeepFileTime -

step "flac batch: template of about 10 MB in $work (57 s of noise, flac -0, tags, a cover)"
head -c $((44100 * 4 * 57)) /dev/urandom >"$work/noise.raw"
ffmpeg -loglevel error -f lavfi -i testsrc=s=500x500 -frames:v 1 "$work/cover.jpg"
flac -s -0 --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 \
    --sample-rate=44100 --padding=8192 -T "TITLE=Batch Title" -T "ARTIST=Батч Артист" \
    -T "ARTIST=Second Artist" -T "ALBUM=Batch Album" -T "DATE=2024" -T "TRACKNUMBER=1" \
    -T "TRACKTOTAL=100" -T "GENRE=Noise" -T "COMMENT=benchmark file" \
    --picture="3|image/jpeg|cover||$work/cover.jpg" -o "$work/template.flac" "$work/noise.raw"
rm "$work/noise.raw"
metaflac --export-tags-to="$work/tags.txt" "$work/template.flac"
size=$(stat -c %s "$work/template.flac")

make_set() {
    local k
    rm -rf "${work:?}/$1"
    mkdir -p "$work/$1"
    for k in $(seq -w 1 "$files"); do cp "$work/template.flac" "$work/$1/f$k.flac"; done
    sync
}

metaflac_job() {
    metaflac --remove --block-type=VORBIS_COMMENT,PICTURE "$@" &&
        metaflac --import-tags-from="$work/tags.txt" \
            --import-picture-from="3|image/jpeg|cover||$work/cover.jpg" "$@"
}
mutagen_job() { "$py" "$top/bench/flac_batch_mutagen.py" "$@"; }

# Every file of the set was written after the marker, has the template's comments and one
# picture, and its audio decodes.
same_tags() {
    local f
    for f in "$work/$1"/f*.flac; do
        [ "$f" -nt "$work/marker" ] &&
            [ "$(metaflac --export-tags-to=- "$f")" = "$(cat "$work/tags.txt")" ] &&
            [ "$(metaflac --list --block-type=PICTURE "$f" | grep -c '^METADATA block')" = 1 ] || {
            echo "$1: tags or picture differ after the run: $f" >&2
            return 1
        }
    done
    flac -t -s "$work/$1/f$(seq -w 1 "$files" | head -n 1).flac"
}

# name and command of each contender, timed best of $rounds on fresh copies each round.
declare -A times=()
for name in plugin metaflac_job mutagen_job floor_flushed; do
    step "flac batch: $name, $files files, best of $rounds rounds on fresh copies"
    runs=()
    for _ in $(seq "$rounds"); do
        make_set "$name"
        sleep 0.01
        touch "$work/marker"
        mapfile -t set < <(printf '%s\n' "$work/$name"/f*.flac)
        runs+=("$(seconds "$name" "${set[@]}")")
        if [ "$name" = plugin ]; then
            all_ok "$files"
        fi
    done
    [ "$name" = floor_flushed ] || same_tags "$name"
    rm -rf "${work:?}/$name"
    times[$name]=$(best "${runs[@]}")
done

# What one swxhost process costs before any file: Wine's start, the plug-in and codec loads,
# measured on a FLAC file without tags (the job reads none and writes none back).
cp "$work/template.flac" "$work/untagged.flac"
metaflac --remove --block-type=VORBIS_COMMENT,PICTURE "$work/untagged.flac"
t_start=$(best "$(seconds plugin "$work/untagged.flac")" "$(seconds plugin "$work/untagged.flac")")

printf '   file size %d bytes\n' "$size"
printf '   %-44s %7.2f s %7s files/s\n' "plug-in (swxhost update)" "${times[plugin]}" "$(rate "$files" "${times[plugin]}")"
printf '   %-44s %7.2f s %7s files/s\n' "metaflac (remove, then import; 2 processes)" "${times[metaflac_job]}" "$(rate "$files" "${times[metaflac_job]}")"
printf '   %-44s %7.2f s %7s files/s\n' "mutagen (remove and save, add and save)" "${times[mutagen_job]}" "$(rate "$files" "${times[mutagen_job]}")"
printf '   %-44s %7.2f s %7s files/s\n' "floor of the MP3 flow: two flushed copies" "${times[floor_flushed]}" "$(rate "$files" "${times[floor_flushed]}")"
printf '   plug-in time / metaflac time: %s; / mutagen time: %s; / two-copy floor: %s\n' \
    "$(ratio "${times[plugin]}" "${times[metaflac_job]}")" \
    "$(ratio "${times[plugin]}" "${times[mutagen_job]}")" \
    "$(ratio "${times[plugin]}" "${times[floor_flushed]}")"
printf '   swxhost start-up alone %.2f s; plug-in per file after it %.1f ms\n' "$t_start" \
    "$(echo "(${times[plugin]} - $t_start) * 1000 / $files" | bc -l)"
