#!/usr/bin/env bash
# Updates that are cut short: the staged host is killed at every moment of the update of a
# large MP3 file (judged by mutagen and exiftool), of a FLAC file with a large cover (judged by
# metaflac, flac -t and mutagen), of an Opus file whose audio pages each write renumbers (judged
# by ogginfo, opusinfo, mutagen and the pages) and of an MP4 file with a large cover (judged by
# mutagen, AtomicParsley, exiftool and ffmpeg), the MP3 file also in a folder whose name the ANSI
# code page cannot hold, and after the next update every tag of the source is there and nothing
# else is left in the folder; then two hosts update the same files at once. Then what a folder can
# refuse the tag journal: a folder in which no file can be made, and a full volume (a tmpfs) with
# room for the tags but not for another copy of the file, and one without room even for the
# journal. Runs inside ./run test as root (Wine prefix and server up).
# Usage: interrupted_updates.sh STAGE SCRATCH
set -euo pipefail
# shellcheck source=tests/e2e/script_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_steps.sh"
stage=$1
scratch=$2

full=""
# The codec settings as they were, and no volume or locked folder of ours left behind.
end() {
    restore_codec_settings
    [ -z "$full" ] || umount "$full" 2>/dev/null || true
    [ ! -d "$scratch/locked" ] || chattr -i "$scratch/locked" 2>/dev/null || true
}
save_codec_settings
trap end EXIT
set_codec_setting WriteVersion 4
set_codec_setting WriteID3v1 1

# update FILE...: one host process; true when it reports ok for every file.
update() {
    local args=() f out
    for f in "$@"; do args+=("$(winpath "$f")"); done
    out=$(swxhost update "${args[@]}" 2>&1 | tr -d '\r') || true
    [ "$(grep -c '^ok: ' <<<"$out")" = "$#" ] || {
        printf '   %s\n' "$out"
        return 1
    }
}
# What a folder holds besides the files named.
litter() {
    local folder=$1
    shift
    find "$folder" -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -vxF -f <(printf '%s\n' "$@") || true
}

# kill_updates SOURCE FILE CHECK...: an update of a copy of SOURCE at FILE, killed at every moment
# of it, each moment a change it makes in the folder (the K-th run of one of its reports, taken
# from an update watched to its end); after each kill a full update, after which CHECK (a command,
# given SOURCE and FILE last) must pass and the folder must hold only FILE. A kill that came too
# late (the update was over) is tried again; a moment missed three times is reported and skipped.
kill_updates() {
    local source=$1 file=$2 folder name moments=() line runs k try state beside left host_pid waited
    shift 2
    folder=$(dirname "$file")
    name=$(basename "$file")
    rm -rf "${folder:?}"/* "$folder"/.[!.]*
    cp "$source" "$file"
    watch_start "$folder"
    update "$file" || failed "an update of $name without a kill"
    watch_settle 60 || failed "the reports of an update of $name"
    watch_stop
    cp "$file" "$scratch/updated"
    # Every change but the last, which ends the update.
    for k in $(seq 0 $((${#watch_runs[@]} - 2))); do moments+=("${watch_runs[$k]}"); done
    printf '   %s bytes, %d moments: %s\n' "$(stat -c %s "$file")" "${#moments[@]}" \
        "$(printf '%s, ' "${moments[@]}")"
    watch_runs=()
    for k in "${!moments[@]}"; do
        line=${moments[$k]}
        # Which run of that report this moment is.
        watch_runs=("${moments[@]:0:$((k + 1))}")
        runs=$(watch_runs_of "$line")
        for try in 1 2 3; do
            rm -rf "${folder:?}"/* "$folder"/.[!.]*
            cp "$source" "$file"
            watch_start "$folder"
            wine "$stage/swxhost.exe" update "$(winpath "$file")" >/dev/null 2>&1 &
            host_pid=$!
            waited=0
            watch_until "$line" "$runs" 120 "$host_pid" || waited=$?
            kill -KILL "$host_pid" 2>/dev/null || true
            wait "$host_pid" 2>/dev/null || true
            watch_stop
            [ "$waited" = 1 ] && failed "kill $((k + 1)) of $name: the update stopped short of $line"
            state=changed
            cmp -s "$file" "$scratch/updated" && state=updated
            cmp -s "$file" "$source" && state=untouched
            beside=$(litter "$folder" "$name" | tr '\n' ' ')
            printf '   kill %d (run %d of %s), try %d: file %s, beside it: %s\n' "$((k + 1))" "$runs" \
                "$line" "$try" "$state" "${beside:-nothing}"
            update "$file" || failed "the update of $name after kill $((k + 1))"
            "$@" "$source" "$file" >/dev/null || failed "tags of $name after kill $((k + 1)) and the next update"
            left=$(litter "$folder" "$name")
            [ -z "$left" ] || failed "left beside $name after kill $((k + 1)) and the next update: $left"
            [ "$waited" = 1 ] && break
            # Inside the update: something of it beside the file, or the file neither old nor new.
            [ "$waited" = 0 ] && { [ -n "$beside" ] || [ "$state" = changed ]; } && break
            if [ "$try" = 3 ]; then
                printf '   MISSED: no kill after run %d of %s fell inside the update in 3 tries\n' \
                    "$runs" "$line"
                missed=$((missed + 1))
            fi
        done
        moments_total=$((moments_total + 1))
    done
}
missed=0
moments_total=0

[ ! -d "$scratch/locked" ] || chattr -i "$scratch/locked" 2>/dev/null || true
rm -rf "$scratch"
mkdir -p "$scratch/kill" "$scratch/flac" "$scratch/two" "$scratch/Ωmega"
step "interrupted updates: a large MP3 file (lame audio doubled 8 times, mutagen's ID3v2.3 and ID3v1)"
"$py" "$here/mp3_samples.py" audio "$scratch/audio.mp3" 10
for _ in $(seq 8); do
    cat "$scratch/audio.mp3" "$scratch/audio.mp3" >"$scratch/audio2.mp3"
    mv "$scratch/audio2.mp3" "$scratch/audio.mp3"
done
"$py" "$here/mp3_samples.py" tag "$scratch/source.mp3" "$scratch/audio.mp3" rich23 --v1
mp3_updated() { "$py" "$here/mp3_check.py" updated "$1" "$2" "$scratch/audio.mp3" 4 --v1; }
step "interrupted updates: kills at every moment of an update of the MP3 file"
kill_updates "$scratch/source.mp3" "$scratch/kill/song.mp3" mp3_updated

# The FLAC codec's writes are in place where the file has one name: a cover of incompressible
# pixels makes both writes of an update long enough for kills to fall inside and between them.
step "interrupted updates: a FLAC file (flac, 20 s, Vorbis comments, a 16 MB cover)"
"$py" "$here/flac_samples.py" wav "$scratch/flac.wav" 20
ffmpeg -loglevel error -f lavfi -i color=c=gray:s=2400x2300 -vf noise=alls=100:allf=u \
    -frames:v 1 "$scratch/cover.png"
flac -s -f --padding=8192 -T "TITLE=Песня" -T "ARTIST=One" -T "ARTIST=Two" -T "DATE=2001" \
    --picture="3|image/png|Front||$scratch/cover.png" -o "$scratch/source.flac" "$scratch/flac.wav"
flac_updated() { "$py" "$here/flac_samples.py" check "$1" "$2"; }
step "interrupted updates: kills at every moment of an update of the FLAC file"
kill_updates "$scratch/source.flac" "$scratch/flac/song.flac" flac_updated

# An Opus file whose comment header spans two pages and ends in extra data, which no padding
# can follow: the removal and the write of an update both write a new file whose audio pages are
# renumbered as they are copied.
step "interrupted updates: an Opus file (24 MB, a comment header of two pages and extra data)"
mkdir -p "$scratch/ogg-source" "$scratch/ogg"
"$py" "$here/ogg_samples.py" large "$here/../ogg/realworld/own-opus-extra-data-spanning.opus" \
    "$scratch/ogg-source/song.opus" 24
ogg_updated() { "$py" "$here/ogg_check.py" --large updated "${1%/*}" "${2%/*}" "${2##*/}"; }
step "interrupted updates: kills at every moment of an update of the Opus file"
kill_updates "$scratch/ogg-source/song.opus" "$scratch/ogg/song.opus" ogg_updated

# An MP4 file whose moov, in front of the audio, holds the same cover, so that both writes of the
# update carry it.
step "interrupted updates: an MP4 file (ffmpeg AAC, 20 s, mutagen's items, a 16 MB cover in moov)"
mkdir -p "$scratch/mp4"
"$py" "$here/mp4_samples.py" large "$scratch/source.m4a" "$scratch/cover.png" 20
mp4_updated() { "$py" "$here/mp4_samples.py" check "$1" "$2"; }
step "interrupted updates: kills at every moment of an update of the MP4 file"
kill_updates "$scratch/source.m4a" "$scratch/mp4/song.m4a" mp4_updated

# The journal beside a file in a folder of a name the code page cannot hold: the host hands the
# plug-in the path's short form.
step "interrupted updates: kills at every moment of an update of the MP3 file in a folder named Ωmega"
kill_updates "$scratch/source.mp3" "$scratch/Ωmega/song.mp3" mp3_updated

step "interrupted updates: two hosts update the same 12 files at once"
"$py" "$here/mp3_samples.py" audio "$scratch/short.mp3" 30
"$py" "$here/mp3_samples.py" tag "$scratch/short-source.mp3" "$scratch/short.mp3" rich23 --v1
names=()
for k in $(seq -w 1 12); do
    cp "$scratch/short-source.mp3" "$scratch/two/f$k.mp3"
    names+=("f$k.mp3")
done
update "$scratch/two"/f*.mp3 >"$scratch/first.log" 2>&1 &
first=$!
update "$scratch/two"/f*.mp3 || failed "the second host"
wait "$first" || failed "the first host: $(cat "$scratch/first.log")"
for name in "${names[@]}"; do
    "$py" "$here/mp3_check.py" updated "$scratch/short-source.mp3" "$scratch/two/$name" \
        "$scratch/short.mp3" 4 --v1 >/dev/null || failed "frames of $name after two hosts"
done
left=$(litter "$scratch/two" "${names[@]}")
[ -z "$left" ] || failed "left in the folder after two hosts: $left"

# failed_update FILE: one host on FILE, which must fail; its message is printed.
failed_update() {
    local out
    out=$(wine "$stage/swxhost.exe" update "$(winpath "$1")" 2>&1 | tr -d '\r') || true
    printf '   %s\n' "$out"
    [[ "$out" == "failed (3): "* ]]
}

# No file can be made in the folder, though the file itself could be written: the update is
# refused before the first change, and says so.
step "interrupted updates: a folder in which no file can be made (chattr +i)"
mkdir -p "$scratch/locked"
cp "$scratch/source.flac" "$scratch/locked/song.flac"
chattr +i "$scratch/locked"
if failed_update "$scratch/locked/song.flac" >"$scratch/locked.log"; then
    cat "$scratch/locked.log"
    grep -q "could not be saved in a journal beside it (the folder cannot be written to); the file has been left as it was" "$scratch/locked.log" ||
        failed "the message does not say why the update was refused"
else
    cat "$scratch/locked.log"
    failed "an update in a folder that refuses new files was not refused"
fi
cmp -s "$scratch/source.flac" "$scratch/locked/song.flac" || failed "the file in the locked folder changed"
[ -z "$(litter "$scratch/locked" song.flac)" ] || failed "left in the locked folder: $(litter "$scratch/locked" song.flac)"
chattr -i "$scratch/locked"

# A full volume with room for the tags but not for another copy of the file: the FLAC update
# goes in place and succeeds; the MP3 codec, which writes a file anew to remove its tags, cannot,
# and the file keeps its tags; once there is room the next update does the job.
step "interrupted updates: a full 96 MB volume with room for the tags but not for a copy"
full="$scratch/full"
mkdir -p "$full"
mount -t tmpfs -o size=96m tmpfs "$full"
cp "$scratch/source.flac" "$full/song.flac"
cp "$scratch/source.mp3" "$full/song.mp3"
avail=$(($(df --output=avail -B1 "$full" | tail -n 1)))
# Room for the FLAC file's tags (its cover is most of it), not for another copy of it.
room=$(($(stat -c %s "$scratch/source.flac") - (1 << 20)))
head -c $((avail - room)) /dev/zero >"$full/filler" 2>/dev/null || true
printf '   %s bytes free beside a %s-byte FLAC and a %s-byte MP3 file\n' \
    "$(df --output=avail -B1 "$full" | tail -n 1 | tr -d ' ')" "$(stat -c %s "$full/song.flac")" \
    "$(stat -c %s "$full/song.mp3")"
update "$full/song.flac" || failed "the FLAC update on the full volume"
flac_updated "$scratch/source.flac" "$full/song.flac" >/dev/null || failed "tags of the FLAC file on the full volume"
# Whether the MP3 codec can write the tags where the old ones were depends on the tags: ok must
# be the updated file, a failure the file as it was.
if failed_update "$full/song.mp3"; then
    cmp -s "$scratch/source.mp3" "$full/song.mp3" || failed "the MP3 file changed on the full volume"
else
    mp3_updated "$scratch/source.mp3" "$full/song.mp3" >/dev/null || failed "ok, but not the updated MP3 file"
fi
rm "$full/filler"
update "$full/song.mp3" || failed "the MP3 update once there is room"
mp3_updated "$scratch/source.mp3" "$full/song.mp3" >/dev/null || failed "tags of the MP3 file once there is room"
left=$(litter "$full" song.flac song.mp3)
[ -z "$left" ] || failed "left on the full volume: $left"
# No room even for the journal: refused before the first change, and said so.
cp "$full/song.flac" "$scratch/full-before.flac"
head -c $((96 << 20)) /dev/zero >"$full/filler" 2>/dev/null || true
if failed_update "$full/song.flac" >"$scratch/full.log"; then
    cat "$scratch/full.log"
    grep -q "could not be saved in a journal beside it (there is no room for it on the volume); the file has been left as it was" "$scratch/full.log" ||
        failed "the message does not say that there is no room for the journal"
else
    cat "$scratch/full.log"
    failed "an update with no room for its journal was not refused"
fi
cmp -s "$scratch/full-before.flac" "$full/song.flac" || failed "the file changed without room for its journal"
left=$(litter "$full" song.flac song.mp3 filler)
[ -z "$left" ] || failed "left on the full volume without room for the journal: $left"
umount "$full"
full=""

if [ "$failures" -gt 0 ]; then
    echo "interrupted updates: $failures failures"
    exit 1
fi
if [ "$missed" = "$moments_total" ]; then
    # What was checked passed, but no kill fell inside an update: a busy machine, not a fault.
    step "interrupted updates: SKIPPED, no kill of $moments_total came before the update was over"
    exit 77
fi
step "interrupted updates: all checks passed ($missed of $moments_total moments missed)"
