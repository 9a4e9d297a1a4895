#!/usr/bin/env bash
# Updates that are cut short: the staged host is killed at moments spread over the update of a
# large MP3 file (judged by mutagen and exiftool), of a FLAC file with a large cover (judged by
# metaflac, flac -t and mutagen) and of an Opus file whose audio pages each write renumbers
# (judged by ogginfo, opusinfo and mutagen), and after the next update every tag of the source is there and
# nothing else is left in the folder; then two hosts update the same files at once. Runs inside
# ./run test (Wine prefix and server up).
# Usage: interrupted_updates.sh STAGE SCRATCH [KILLS]
set -euo pipefail
# shellcheck source=tests/e2e/script_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_steps.sh"
stage=$1
scratch=$2
kills=${3:-8}

save_codec_settings
trap restore_codec_settings EXIT
set_codec_setting WriteVersion 4
set_codec_setting WriteID3v1 1

# update FILE...: one host process; true when it reports ok for every file.
update() {
    local args=() f out
    for f in "$@"; do args+=("$(winpath "$f")"); done
    out=$(wine "$stage/swxhost.exe" update "${args[@]}" 2>&1 | tr -d '\r') || true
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

# kill_updates SOURCE FILE KILLS CHECK...: kills spread over an update of a copy of SOURCE at FILE,
# each followed by a full update, after which CHECK (a command, given SOURCE and FILE last) must
# pass and the folder must hold only FILE.
kill_updates() {
    local source=$1 file=$2 kills=$3 folder name start duration delay host_pid state left hits=0 k
    shift 3
    folder=$(dirname "$file")
    name=$(basename "$file")
    cp "$source" "$file"
    start=$(date +%s.%N)
    update "$file" || failed "an update of $name without a kill"
    duration=$(echo "$(date +%s.%N) - $start" | bc -l)
    printf '   %s bytes, one update takes %.2f s\n' "$(stat -c %s "$file")" "$duration"
    for k in $(seq "$kills"); do
        rm -f "$folder"/* "$folder"/.[!.]* 2>/dev/null || true
        cp "$source" "$file"
        delay=$(echo "$duration * $k / ($kills + 1)" | bc -l)
        wine "$stage/swxhost.exe" update "$(winpath "$file")" >/dev/null 2>&1 &
        host_pid=$!
        sleep "$delay"
        kill -KILL "$host_pid" 2>/dev/null || true
        wait "$host_pid" 2>/dev/null || true
        state=untouched
        cmp -s "$file" "$source" || state=changed
        left=$(litter "$folder" "$name" | tr '\n' ' ')
        [ "$state" = changed ] || [ -n "$left" ] && hits=$((hits + 1))
        printf '   kill after %.2f s: file %s, beside it: %s\n' "$delay" "$state" "${left:-nothing}"
        update "$file" || failed "the update of $name after kill $k"
        "$@" "$source" "$file" >/dev/null || failed "tags of $name after kill $k and the next update"
        left=$(litter "$folder" "$name")
        [ -z "$left" ] || failed "left beside $name after kill $k and the next update: $left"
    done
    [ "$hits" -gt 0 ] || failed "no kill fell inside an update of $name"
}

rm -rf "$scratch"
mkdir -p "$scratch/kill" "$scratch/flac" "$scratch/two"
step "interrupted updates: a large MP3 file (lame audio doubled 8 times, mutagen's ID3v2.3 and ID3v1)"
"$py" "$here/mp3_samples.py" audio "$scratch/audio.mp3" 10
for _ in $(seq 8); do
    cat "$scratch/audio.mp3" "$scratch/audio.mp3" >"$scratch/audio2.mp3"
    mv "$scratch/audio2.mp3" "$scratch/audio.mp3"
done
"$py" "$here/mp3_samples.py" tag "$scratch/source.mp3" "$scratch/audio.mp3" rich23 --v1
mp3_updated() { "$py" "$here/mp3_check.py" updated "$1" "$2" "$scratch/audio.mp3" 4 --v1; }
step "interrupted updates: $kills kills spread over an update of the MP3 file"
kill_updates "$scratch/source.mp3" "$scratch/kill/song.mp3" "$kills" mp3_updated

# The FLAC codec's writes are in place where the file has one name: a cover of incompressible
# pixels makes both writes of an update long enough for kills to fall inside and between them.
step "interrupted updates: a FLAC file (flac, 20 s, Vorbis comments, a 16 MB cover)"
"$py" "$here/flac_samples.py" wav "$scratch/flac.wav" 20
ffmpeg -loglevel error -f lavfi -i color=c=gray:s=2400x2300 -vf noise=alls=100:allf=u \
    -frames:v 1 "$scratch/cover.png"
flac -s -f --padding=8192 -T "TITLE=Песня" -T "ARTIST=One" -T "ARTIST=Two" -T "DATE=2001" \
    --picture="3|image/png|Front||$scratch/cover.png" -o "$scratch/source.flac" "$scratch/flac.wav"
flac_updated() { "$py" "$here/flac_samples.py" check "$1" "$2"; }
step "interrupted updates: $((kills + 4)) kills spread over an update of the FLAC file"
kill_updates "$scratch/source.flac" "$scratch/flac/song.flac" $((kills + 4)) flac_updated

# An Opus file whose comment header spans two pages and ends in extra data, which no padding
# can follow: the removal and the write of an update both write a new file whose audio pages are
# renumbered as they are copied, long enough for kills to fall inside.
step "interrupted updates: an Opus file (24 MB, a comment header of two pages and extra data)"
mkdir -p "$scratch/ogg-source" "$scratch/ogg"
"$py" "$here/ogg_samples.py" large "$here/../ogg/realworld/own-opus-extra-data-spanning.opus" \
    "$scratch/ogg-source/song.opus" 24
ogg_updated() { "$py" "$here/ogg_check.py" --large updated "${1%/*}" "${2%/*}" "${2##*/}"; }
step "interrupted updates: $kills kills spread over an update of the Opus file"
kill_updates "$scratch/ogg-source/song.opus" "$scratch/ogg/song.opus" "$kills" ogg_updated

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

if [ "$failures" -gt 0 ]; then
    echo "interrupted updates: $failures failures"
    exit 1
fi
step "interrupted updates: all checks passed"
