#!/usr/bin/env bash
# The FLAC batch job: 100 FLAC files of about 7 MB and 100 of about 30 MB, each with a 1 MB cover
# and 17 fields, updated through the plug-in (swxhost update, one process for the batch) and, on
# their own copies of the same files in the same run, by metaflac (every comment and picture
# removed in one process for the batch, then imported back in a second: metaflac does not mix the
# two kinds of operation) and by mutagen (bench/flac_batch_mutagen.py, one process: load and
# save). Each peer is followed by an fsync of every file, so that all sides are timed at equal
# durability; copies are synced before timing. Prints the ratios, and what the plug-in wrote and
# how many pages it touched afresh per file.
# Usage: flac_batch.sh BUILD. FLAC_BATCH_FILES sets the number of files per set (default 100),
# FLAC_BATCH_SIZES the sets in MB (default "7 30"), FLAC_BATCH_ROUNDS the rounds (default 3);
# FLAC_COMPARE_STAGE names the staged tree of another build, timed the same way beside it.
set -euo pipefail
build=$1
# shellcheck source=host/bench_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../host/bench_steps.sh"
files=${FLAC_BATCH_FILES:-100}
sizes=${FLAC_BATCH_SIZES:-7 30}
rounds=${FLAC_BATCH_ROUNDS:-3}
compare_stage=${FLAC_COMPARE_STAGE:-}

make_work flac_batch Padding KeepFileTime

step "flac batch: a cover of about 1 MB (noise pixels) and 17 fields"
ffmpeg -loglevel error -f lavfi -i color=c=gray:s=590x590 -vf noise=alls=100:allf=u \
    -frames:v 1 "$work/cover.png"
fields=(-T "TITLE=Batch Title" -T "ARTIST=Батч Артист" -T "ARTIST=Second Artist"
    -T "ALBUM=Batch Album" -T "ALBUMARTIST=Batch Album Artist" -T "DATE=2024"
    -T "TRACKNUMBER=1" -T "TRACKTOTAL=100" -T "DISCNUMBER=1" -T "DISCTOTAL=2" -T "GENRE=Noise"
    -T "COMPOSER=Composer" -T "LABEL=Label" -T "ISRC=XX0000000000" -T "BPM=120" -T "MOOD=Calm"
    -T "COMMENT=benchmark file")

# template MB: a FLAC file of about MB megabytes at $work/template.flac: noise (flac -0), the
# fields, the cover and flac's 8 KiB of padding.
template() {
    local noise=$(($1 * 1000 * 1000 - $(stat -c %s "$work/cover.png")))
    # head -c with a negative count copies all but that many bytes: of /dev/urandom, until the
    # disk is full.
    [ "$noise" -gt 0 ] || {
        echo "flac batch: $1 MB does not hold the cover; sizes start at 2" >&2
        exit 1
    }
    head -c "$noise" /dev/urandom >"$work/noise.raw"
    flac -s -f -0 --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 \
        --sample-rate=44100 --padding=8192 "${fields[@]}" \
        --picture="3|image/png|cover||$work/cover.png" -o "$work/template.flac" "$work/noise.raw"
    rm "$work/noise.raw"
    metaflac --export-tags-to="$work/tags.txt" "$work/template.flac"
}

metaflac_both() {
    metaflac --remove --block-type=VORBIS_COMMENT,PICTURE "$@" &&
        metaflac --import-tags-from="$work/tags.txt" \
            --import-picture-from="3|image/png|cover||$work/cover.png" "$@"
}
metaflac_job() { synced metaflac_both "$@"; }
mutagen_job() { synced "$py" "$top/bench/flac_batch_mutagen.py" "$@"; }
compared() { mapfile -t args < <(winpaths "$@") && wine "$compare_stage/swxhost.exe" update "${args[@]}"; }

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

# update_usage STAGE FILE...: what swxhost of STAGE wrote to storage and its minor page faults in
# an update of the files: "BYTES FAULTS".
update_usage() {
    local stage_dir=$1
    shift
    mapfile -t args < <(winpaths "$@")
    usage_of wine "$stage_dir/swxhost.exe" update "${args[@]}"
}

# io_of STAGE: per file of a fresh set, what its plug-in wrote and the pages it touched afresh,
# beyond what one swxhost process costs on a file without tags: "BYTES FAULTS".
io_of() {
    local bytes faults start_bytes start_faults
    copy_set io "$work/template.flac"
    mapfile -t set < <(printf '%s\n' "$work/io"/f*.flac)
    read -r bytes faults < <(update_usage "$1" "${set[@]}")
    cp "$work/template.flac" "$work/io/untagged.flac"
    metaflac --remove --block-type=VORBIS_COMMENT,PICTURE "$work/io/untagged.flac"
    read -r start_bytes start_faults < <(update_usage "$1" "$work/io/untagged.flac")
    echo "$(((bytes - start_bytes) / files)) $(((faults - start_faults) / files))"
}

contenders=(plugin metaflac_job mutagen_job)
[ -z "$compare_stage" ] || contenders+=(compared)
for mb in $sizes; do
    step "flac batch: template of about $mb MB"
    template "$mb"
    size=$(stat -c %s "$work/template.flac")
    declare -A times=()
    for name in "${contenders[@]}"; do
        step "flac batch: $name, $files files of $size bytes, best of $rounds rounds on fresh copies"
        check=()
        if [ "$name" = plugin ] || [ "$name" = compared ]; then
            check=(all_ok)
        fi
        times[$name]=$(best_of_rounds "$name" "$work/template.flac" "${check[@]}")
        same_tags "$name"
        rm -rf "${work:?}/$name"
    done
    read -r plugin_bytes plugin_faults < <(io_of "$stage")
    printf '   %d files of %d bytes (cover %d bytes)\n' "$files" "$size" "$(stat -c %s "$work/cover.png")"
    printf '   %-50s %7.2f s %7.1f ms a file\n' "plug-in (swxhost update)" "${times[plugin]}" \
        "$(echo "${times[plugin]} * 1000 / $files" | bc -l)"
    printf '   %-50s %7.2f s %7.1f ms a file\n' "metaflac (remove, then import), fsync" \
        "${times[metaflac_job]}" "$(echo "${times[metaflac_job]} * 1000 / $files" | bc -l)"
    printf '   %-50s %7.2f s %7.1f ms a file\n' "mutagen (load and save), fsync" \
        "${times[mutagen_job]}" "$(echo "${times[mutagen_job]} * 1000 / $files" | bc -l)"
    printf '   plug-in time / metaflac time: %s; / mutagen time: %s\n' \
        "$(ratio "${times[plugin]}" "${times[metaflac_job]}")" \
        "$(ratio "${times[plugin]}" "${times[mutagen_job]}")"
    printf '   the plug-in wrote %d bytes a file (%.2f of the file), %d page faults a file\n' \
        "$plugin_bytes" "$(echo "$plugin_bytes / $size" | bc -l)" "$plugin_faults"
    if [ -n "$compare_stage" ]; then
        read -r compared_bytes compared_faults < <(io_of "$compare_stage")
        printf '   %-50s %7.2f s, %d bytes and %d page faults a file; plug-in / it: %s\n' \
            "the build of $compare_stage" "${times[compared]}" "$compared_bytes" \
            "$compared_faults" "$(ratio "${times[plugin]}" "${times[compared]}")"
    fi
    rm -rf "${work:?}/io"
    unset times
done
