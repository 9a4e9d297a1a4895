#!/usr/bin/env bash
# The Ogg batch job: 100 Opus and 100 Vorbis files of about 5 MB, each with nine comments and a
# 1 MB cover, updated through the plug-in (swxhost update, one process for each kind), timed in
# the same run against mutagen (each file loaded and saved, bench/ogg_batch_mutagen.py, one
# process) and, for Vorbis, vorbiscomment -w with the same fields, each followed by an fsync of
# every file so that all are as durable as the plug-in's flushed writes; each on its own copies
# of the same files, best of three rounds. It also counts the bytes each writes per file (the
# write_bytes of /proc/PID/io, which includes the processes it waited for).
# Usage: ogg_batch.sh BUILD. OGG_BATCH_FILES sets the number of files of each kind (default 100).
set -euo pipefail
build=$1
# shellcheck source=host/bench_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../host/bench_steps.sh"
files=${OGG_BATCH_FILES:-100}
rounds=3
codec_settings=(Padding KeepFileTime)

mkdir -p "$build/bench"
make_work ogg_batch
set_codec_setting Padding -
set_codec_setting KeepFileTime -

step "ogg batch: templates of about 5 MB in $work (10 s of noise repeated, nine comments, a 1 MB cover)"
ffmpeg -loglevel error -f lavfi -i "anoisesrc=d=10:c=pink" -ac 2 -ar 48000 "$work/noise.wav"
opusenc --quiet --bitrate 256 "$work/noise.wav" "$work/short.opus"
oggenc -Q -b 256 "$work/noise.wav" -o "$work/short.ogg"
convert -size 1000x1000 xc:gray +noise Random -quality 92 "$work/cover.jpg"
for kind in opus ogg; do
    "$py" "$top/tests/e2e/ogg_samples.py" large "$work/short.$kind" "$work/template.$kind" 4
done
"$py" - "$work" <<'PY'
import base64, sys
import mutagen
from mutagen.flac import Picture
work = sys.argv[1]
picture = Picture()
picture.type, picture.mime, picture.desc = 3, "image/jpeg", "cover"
picture.data = open(work + "/cover.jpg", "rb").read()
picture.width, picture.height, picture.depth = 1000, 1000, 8
fields = [("TITLE", "Batch Title"), ("ARTIST", "Батч Артист"), ("ARTIST", "Second Artist"),
          ("ALBUM", "Batch Album"), ("DATE", "2024"), ("TRACKNUMBER", "1"),
          ("TRACKTOTAL", "100"), ("GENRE", "Noise"), ("COMMENT", "benchmark file"),
          ("METADATA_BLOCK_PICTURE", base64.b64encode(picture.write()).decode())]
for kind in ("opus", "ogg"):
    f = mutagen.File(work + "/template." + kind)
    f.tags.clear()
    for name, value in fields:
        f.tags.append((name, value))
    f.save()
with open(work + "/fields.txt", "w", encoding="utf-8") as out:
    out.writelines("%s=%s\n" % field for field in fields)
PY

make_set() {
    local k
    rm -rf "${work:?}/$1"
    mkdir -p "$work/$1"
    for k in $(seq -w 1 "$files"); do cp "$work/template.$2" "$work/$1/f$k.$2"; done
    sync
}

mutagen_job() { "$py" "$top/bench/ogg_batch_mutagen.py" "$@"; }
vorbiscomment_job() {
    local f
    for f in "$@"; do vorbiscomment -w -R -c "$work/fields.txt" "$f"; done
    sync "$@"
}

# Every file of the set was written after the marker, and ogg_check.py finds the template's
# comments and cover, its audio pages and no new warning of ogginfo or opusinfo in the first.
same_tags() {
    local f first
    for f in "$work/$1"/f*."$2"; do
        [ "$f" -nt "$work/marker" ] || {
            echo "$1: not written: $f" >&2
            return 1
        }
    done
    first=$(basename "$(printf '%s\n' "$work/$1"/f*."$2" | head -n 1)")
    cp "$work/template.$2" "$work/$first"
    "$py" "$top/tests/e2e/ogg_check.py" --large updated "$work" "$work/$1" "$first" >"$work/check.log" || {
        cat "$work/check.log" >&2
        return 1
    }
}

# Bytes written by one command and the processes it waited for, from the subshell that ran it.
bytes_written() {
    (
        "$@" >/dev/null 2>&1
        awk '/^write_bytes/ { print $2 }' "/proc/$BASHPID/io"
    )
}

declare -A times=() written=()
for kind in opus ogg; do
    contenders=(plugin mutagen_job)
    [ "$kind" = ogg ] && contenders+=(vorbiscomment_job)
    for name in "${contenders[@]}"; do
        step "ogg batch: $name, $files .$kind files, best of $rounds rounds on fresh copies"
        runs=()
        for _ in $(seq "$rounds"); do
            make_set "$name" "$kind"
            sleep 0.01
            touch "$work/marker"
            mapfile -t set < <(printf '%s\n' "$work/$name"/f*."$kind")
            runs+=("$(seconds "$name" "${set[@]}")")
            if [ "$name" = plugin ]; then
                all_ok "$files"
            fi
        done
        same_tags "$name" "$kind"
        make_set "$name" "$kind"
        mapfile -t set < <(printf '%s\n' "$work/$name"/f*."$kind")
        written[$kind.$name]=$(( $(bytes_written "$name" "${set[@]}") / files ))
        rm -rf "${work:?}/$name"
        times[$kind.$name]=$(best "${runs[@]}")
    done
done

printf '   file sizes: .opus %d bytes, .ogg %d bytes\n' "$(stat -c %s "$work/template.opus")" \
    "$(stat -c %s "$work/template.ogg")"
for key in opus.plugin opus.mutagen_job ogg.plugin ogg.mutagen_job ogg.vorbiscomment_job; do
    printf '   %-34s %7.2f s %7s files/s %12d bytes written a file\n' "$key" "${times[$key]}" \
        "$(rate "$files" "${times[$key]}")" "${written[$key]}"
done
printf '   plug-in time / mutagen time: Opus %s, Vorbis %s; / vorbiscomment time: %s\n' \
    "$(ratio "${times[opus.plugin]}" "${times[opus.mutagen_job]}")" \
    "$(ratio "${times[ogg.plugin]}" "${times[ogg.mutagen_job]}")" \
    "$(ratio "${times[ogg.plugin]}" "${times[ogg.vorbiscomment_job]}")"
