#!/usr/bin/env bash
# The tag job on the real-world corpus (tests/mp3/realworld/: files tagged by id3lib, eyeD3,
# mutagen, TagLib, ffmpeg, lame and mp3gain, and the layouts no writer makes), judged by mutagen,
# exiftool and the checker's own Lyrics3 reader. Each pass copies the corpus, runs the staged
# host once over all files and checks every file: v2.4 and v2.3, with and without ID3v1, each
# version written back from the other (a frame the other version lacks must come back as it
# was), and remove. Runs inside ./run test (Wine
# prefix and server up). Usage: mp3_realworld.sh STAGE SCRATCH
set -euo pipefail
# shellcheck source=tests/e2e/script_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_steps.sh"
stage=$1
scratch=$2
corpus="$here/../mp3/realworld"

use_codec mp3codec.dll WriteVersion WriteID3v1

mapfile -t names < <(cd "$corpus" && ls -- *.mp3)

# run_pass NAME MODE FROM VERSION V1 [--via-v23]: copies FROM's files into SCRATCH/NAME, runs
# `swxhost MODE` on all of them with the settings, and checks them against the corpus.
run_pass() {
    local pass=$1 mode=$2 from=$3 version=$4 v1=$5 via=(${6:+"$6"}) dir="$scratch/$1" name
    step "mp3 real world: $pass: $mode ${#names[@]} files from ${from##*/} (WriteVersion $version, WriteID3v1 $v1)"
    rm -rf "$dir"
    mkdir -p "$dir"
    for name in "${names[@]}"; do cp "$from/$name" "$dir/$name"; done
    set_codec_setting WriteVersion "$version"
    set_codec_setting WriteID3v1 "$v1"
    (cd "$dir" && swxhost "$mode" "${names[@]}" 2>&1 | tr -d '\r') >"$dir.host" || true
    local checked="$dir.check"
    "$py" "$here/mp3_check.py" corpus "${mode}d" "$corpus" "$dir" "$version" "$v1" "${via[@]}" \
        "${names[@]}" >"$checked" 2>&1 || true
    report_verdicts "$pass" "$dir.host" "$checked" "${names[@]}"
}

rm -rf "$scratch"
mkdir -p "$scratch"
run_pass v24 update "$corpus" 4 0
run_pass v23-id3v1 update "$corpus" 3 1
run_pass v24-to-v23 update "$scratch/v24" 3 0
run_pass v23-to-v24-id3v1 update "$scratch/v23-id3v1" 4 1 --via-v23
run_pass remove remove "$corpus" 4 0

# The checks themselves, on files built by mutagen from what mp3gain wrote: its APEv2 items as
# TXXX frames in front of its audio pass; without one of them, or with one audio byte changed,
# they must not.
step "mp3 real world: the checks pass mp3gain's items as TXXX, and reject a lost item or audio byte"
control="$scratch/control"
mkdir -p "$control"
for what in whole lost-item audio-byte; do
    "$py" - "$here" "$corpus/mp3gain-applied.mp3" "$control/mp3gain-applied.mp3" "$what" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from mutagen.apev2 import APEv2
from mutagen.id3 import ID3, TXXX
from mp3_check import file_layout
source, out, what = sys.argv[2:]
with open(source, "rb") as f:
    audio = bytearray(file_layout(f.read()).audio)
if what == "audio-byte":
    audio[-400] ^= 1
with open(out, "wb") as f:
    f.write(audio)
tags = ID3()
for key, value in APEv2(source).items():
    if not (what == "lost-item" and key == "MP3GAIN_UNDO"):
        tags.add(TXXX(encoding=3, desc=key, text=list(value)))
tags.save(out, v2_version=4, v1=0)
EOF
    if "$py" "$here/mp3_check.py" corpus updated "$corpus" "$control" 4 0 mp3gain-applied.mp3 \
        >"$control/$what.check"; then
        [ "$what" = whole ] || failed "the checks passed a file with a $what"
    elif [ "$what" = whole ]; then
        failed "the checks reject the file built to pass them: $(cat "$control/$what.check")"
    fi
done

checks_done "mp3 real world"
