#!/usr/bin/env bash
# The main job on real FLAC files, judged by readers that are not ours: flac encodes the audio
# with its own tags, pictures, seek table and cue sheet, the staged host runs the plug-in with the
# staged FLAC codec, and metaflac, flac -t (the audio's MD5) and mutagen read the result. Runs
# inside ./run test (Wine prefix and server up). Usage: flac_main_job.sh STAGE SCRATCH
set -euo pipefail
# shellcheck source=tests/e2e/script_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_steps.sh"
stage=$1
scratch=$2
use_codec flaccodec.dll Padding KeepFileTime

# run_case NAME SOURCE MODE in-place|rewrite CHECK-ARGS...
run_case() {
    local name=$1 source=$2 mode=$3 where=$4
    shift 4
    local file="$scratch/$name-$mode.flac" inode
    cp "$source" "$file"
    inode=$(stat -c %i "$file")
    step "flac main job: $mode $(basename "$source") ($name, expected $where)"
    if ! host "$mode" "$file"; then
        failed "$mode of $file"
        return
    fi
    if [ "$where" = in-place ] && [ "$(stat -c %i "$file")" != "$inode" ]; then
        failed "$file was not written in place"
    elif [ "$where" = rewrite ] && [ "$(stat -c %i "$file")" = "$inode" ]; then
        failed "$file was written in place"
    fi
    "$py" "$here/flac_samples.py" check "$source" "$file" "$@" || failed "checks after $mode of $file"
}

step "flac main job: sample files in $scratch (flac encodes, metaflac and mutagen tag)"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
"$py" "$here/flac_samples.py" wav audio.wav 3
"$py" "$here/flac_samples.py" png front.png
ffmpeg -loglevel error -f lavfi -i color=c=orange:s=40x30 -frames:v 1 back.jpg
printf 'FILE "audio.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n' >audio.cue
tags=(-T "TITLE=Песня о море" -T "ARTIST=Иван Петров" -T "ARTIST=山田太郎" -T "ALBUM=Ελληνικά"
    -T "DATE=2001-05-06" -T "TRACKNUMBER=3" -T "TRACKTOTAL=9" -T "GENRE=Folk"
    -T "ALBUMARTIST=Various" -T "COMPOSER=Ünal" -T "COMMENT=line one
line two" -T "MUSICBRAINZ_TRACKID=8f1a-22" -T "Performer=p1" -T "Performer=p2")
pictures=(--picture="3|image/png|Front cover||front.png" --picture="4|image/jpeg|Обратная сторона||back.jpg")
flac -s -f --padding=16384 -S 1s --cuesheet=audio.cue "${tags[@]}" "${pictures[@]}" -o rich.flac audio.wav
"$py" "$here/flac_samples.py" application rich.flac
flac -s -f --no-padding -S 1s -o bare-v1.flac audio.wav
"$py" "$here/flac_samples.py" id3v1 bare-v1.flac
flac -s -f --padding=4096 -T "ALBUM=Comment album" -T "GENRE=Jazz" \
    --picture="3|image/png|cover||front.png" -o id3.flac audio.wav
"$py" "$here/flac_samples.py" id3 id3.flac
flac -s -f --padding=4096 -T "TITLE=Odd ones" -o odd.flac audio.wav
"$py" "$here/flac_samples.py" odd odd.flac front.png
flac -s -f --padding=4096 -T "TITLE=With APEv2" -o ape.flac audio.wav
"$py" "$here/flac_samples.py" ape ape.flac

# An update with room in the padding is written in place: the removal turns the tags into
# padding, and the tags go back into it.
run_case rich rich.flac update in-place
# No padding and an ID3v1 tag whose fields become comments: no room, a new file.
run_case v1 bare-v1.flac update rewrite --no-pictures \
    --extra "TITLE=v1 title" --extra "ARTIST=v1 artist" --extra "DATE=1999"
# An ID3v2 tag in front: its space becomes padding, its names the comments lack are kept; all
# of it in place.
run_case id3 id3.flac update in-place \
    --extra "TITLE=Заголовок из ID3" --extra "ARTIST=ID3 Artist"
# What other writers leave comes back as it was: one field with number and total, a field named
# like a picture element, and every field of pictures whose image says other numbers.
run_case odd odd.flac update in-place
# An APEv2 tag at the end: its items become comments, and it goes.
run_case ape ape.flac update in-place \
    --extra "ALBUMARTIST=APE album artist" --extra "REPLAYGAIN_TRACK_GAIN=-1.50 dB"
run_case rich rich.flac remove in-place --removed
run_case id3 id3.flac remove in-place --removed

# The checks themselves must see damage.
for what in audio picture; do
    step "flac main job: the checks reject a file with a damaged $what"
    "$py" "$here/flac_samples.py" damage rich-update.flac "damaged-$what.flac" "$what"
    if "$py" "$here/flac_samples.py" check rich.flac "damaged-$what.flac" >/dev/null; then
        failed "the checks passed a file with a damaged $what"
    fi
done

checks_done "flac main job"
