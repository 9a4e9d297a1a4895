#!/usr/bin/env bash
# The MP4 batch job: 100 files of about 7 MB (ffmpeg AAC with moov in front, mutagen's 17 items
# and a 1 MB cover) updated through the plug-in (swxhost update, one process for all files),
# timed in the same run against mutagen (load and save, bench/mp4_batch_mutagen.py, one process)
# and AtomicParsley (one process a file, rewriting a value the file holds), each followed by an
# fsync of every file so that all three leave their writes on the disk; and the plug-in's removal
# (swxhost remove), whose write goes in place; each on its own copies of the same files, synced
# before the clock starts. It also counts the bytes each one writes into files per file (on the
# first five files, under strace) and the files each left in place (the same inode).
# Usage: mp4_batch.sh BUILD. MP4_BATCH_FILES sets the number of files (default 100).
set -euo pipefail
build=$1
# shellcheck source=host/bench_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../host/bench_steps.sh"
files=${MP4_BATCH_FILES:-100}
rounds=3

make_work mp4_batch Padding KeepFileTime

step "mp4 batch: template of about 7 MB in $work (ffmpeg AAC, +faststart, mutagen's items, 1 MB cover)"
ffmpeg -loglevel error -f lavfi -i "anoisesrc=d=220:c=pink:r=44100:a=0.5" -ac 2 -c:a aac -b:a 256k \
    -movflags +faststart "$work/template.m4a"
ffmpeg -loglevel error -f lavfi -i "color=c=gray:s=1200x1200" -vf noise=alls=80:allf=u \
    -frames:v 1 -q:v 2 "$work/cover.jpg"
"$py" - "$work/template.m4a" "$work/cover.jpg" <<'PY'
import sys
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
m = MP4(sys.argv[1])
t = m.tags
t.update({"\xa9nam": ["Batch Title"], "\xa9ART": ["Батч Артист", "Second Artist"],
          "\xa9alb": ["Batch Album"], "aART": ["Various"], "\xa9day": ["2024"],
          "trkn": [(1, 100)], "disk": [(1, 1)], "\xa9gen": ["Noise"], "\xa9wrt": ["Composer"],
          "\xa9cmt": ["benchmark file"], "tmpo": [120], "cpil": False, "soar": ["Artist, Batch"],
          "----:com.apple.iTunes:MusicBrainz Track Id": [MP4FreeForm(b"8f1a-22")],
          "----:com.apple.iTunes:Mood": [MP4FreeForm(b"calm")]})
t["covr"] = [MP4Cover(open(sys.argv[2], "rb").read(), MP4Cover.FORMAT_JPEG)]
m.save()
PY
size=$(stat -c %s "$work/template.m4a")
cover=$(stat -c %s "$work/cover.jpg")
items=$("$py" -c 'import sys; from mutagen.mp4 import MP4; print(len(MP4(sys.argv[1]).tags))' "$work/template.m4a")
"$py" -c 'import sys; from mutagen.mp4 import MP4; t = MP4(sys.argv[1]).tags; print(sorted((k, str(v)[:60]) for k, v in t.items()))' \
    "$work/template.m4a" >"$work/tags.txt"

plugin_job() { synced plugin "$@"; }
# The removal through the plug-in keeps no link to the old file, so the codec's write goes in place.
plugin_remove() { on_files "$stage/swxhost.exe" remove -- "$@"; }
remove_job() { synced plugin_remove "$@"; }
mutagen_job() { "$py" "$top/bench/mp4_batch_mutagen.py" "$@"; }
parsley() {
    local f
    for f in "$@"; do
        AtomicParsley "$f" --overWrite --comment "benchmark file" >/dev/null
    done
}
parsley_job() { synced parsley "$@"; }

# Every file of the set was written after the marker and reads as the template does.
same_tags() {
    local f
    for f in "$work/$1"/f*.m4a; do
        [ "$f" -nt "$work/marker" ] &&
            cmp -s <("$py" -c 'import sys; from mutagen.mp4 import MP4; t = MP4(sys.argv[1]).tags; print(sorted((k, str(v)[:60]) for k, v in t.items()))' "$f") "$work/tags.txt" || {
            echo "$1: tags differ after the run: $f" >&2
            return 1
        }
    done
}

# Bytes written are counted on the first few files of a set, the job run under strace.
measured=5
export -f plugin_job remove_job mutagen_job parsley_job synced plugin_remove parsley

declare -A times=() bytes=() inplace=()
for name in plugin_job remove_job mutagen_job parsley_job; do
    step "mp4 batch: $name, $files files, best of $rounds rounds on fresh synced copies"
    check=()
    if [ "$name" = plugin_job ] || [ "$name" = remove_job ]; then
        check=(all_ok)
    fi
    times[$name]=$(best_of_rounds "$name" "$work/template.m4a" "${check[@]}")
    if [ "$name" = remove_job ]; then
        [ "$("$py" -c 'import sys; from mutagen.mp4 import MP4; print(sum(len(MP4(p).tags or {}) for p in sys.argv[1:]))' "$work/$name"/f*.m4a)" = 0 ] || {
            echo "remove_job: items left after the run" >&2
            exit 1
        }
    else
        same_tags "$name"
    fi
    copy_set "$name" "$work/template.m4a"
    mapfile -t set < <(printf '%s\n' "$work/$name"/f*.m4a)
    declare -A inode=()
    for f in "${set[@]}"; do inode[$f]=$(stat -c %i "$f"); done
    bytes[$name]=$(written_per_file "$measured" "$name" "${set[@]:0:$measured}")
    "$name" "${set[@]:$measured}" >/dev/null 2>&1
    inplace[$name]=0
    for f in "${set[@]}"; do
        [ "${inode[$f]}" = "$(stat -c %i "$f")" ] && inplace[$name]=$((inplace[$name] + 1))
    done
    rm -rf "${work:?}/$name"
done

printf '   file size %d bytes, cover %d bytes, %d items\n' "$size" "$cover" "$items"
line() {
    printf '   %-48s %7.2f s %7s files/s %10s bytes written per file, %3d of %d in place\n' "$1" \
        "${times[$2]}" "$(rate "$files" "${times[$2]}")" "${bytes[$2]}" "${inplace[$2]}" "$files"
}
line "plug-in update (swxhost update), then fsync" plugin_job
line "plug-in removal (swxhost remove), then fsync" remove_job
line "mutagen (load and save), then fsync" mutagen_job
line "AtomicParsley (one value rewritten), then fsync" parsley_job
printf '   plug-in update time / mutagen time: %s; / AtomicParsley time: %s\n' \
    "$(ratio "${times[plugin_job]}" "${times[mutagen_job]}")" \
    "$(ratio "${times[plugin_job]}" "${times[parsley_job]}")"
