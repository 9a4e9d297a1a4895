#!/usr/bin/env bash
# The main job on a small library: lame encodes and tags a few MP3 files (ID3v2.3 and ID3v1, one
# with a cover picture), beside a FLAC, an M4A, an Ogg Vorbis and an Opus file; swxhost prints
# their tags, rewrites them through the plug-in and the codecs (the MP3 files as ID3v2.4, no
# ID3v1), prints them again, then removes them all. What mutagen (or metaflac) reads is shown beside each step, and the demo fails
# when a step fails or a file is not in the state the step must leave. Usage: demo.sh STAGE SCRATCH
set -Eeuo pipefail
# A step that fails ends the demo with the command that failed.
trap 'echo "demo: FAILED: line $LINENO: $BASH_COMMAND" >&2' ERR
stage=$1
scratch=$2
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
install="$scratch/install"
library="$scratch/library"

step() { printf '== %s\n' "$*"; }
winpath() { winepath -w "$1" 2>/dev/null; }
# shellcheck source=host/codec_settings.sh
source "$top/host/codec_settings.sh"

save_codec_settings
trap restore_codec_settings EXIT

# The staged codec folder holds the reference codecs and nothing else: every one is installed.
codecs=("$stage"/Playdeck/Input/*.dll)
step "demo: install tree in $install (swxhost.exe, Compression\\swxtag.dll, Playdeck\\Input\\: $(cd "$stage/Playdeck/Input" && echo *.dll))"
rm -rf "$scratch"
mkdir -p "$install/Compression" "$install/Playdeck/Input" "$library"
cp "$stage/swxhost.exe" "$install/"
cp "$stage/Compression/swxtag.dll" "$install/Compression/"
cp "${codecs[@]}" "$install/Playdeck/Input/"

step "demo: sample library in $library (lame: three seconds of noise, ID3v2.3 and ID3v1 tags; flac, ffmpeg, oggenc and opusenc one file each)"
# A 4x4 PNG, for the cover picture.
printf '\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x04\x08\x02\x00\x00\x00\x26\x93\x09\x29\x00\x00\x00\x29\x49\x44\x41\x54\x78\xda\x0d\xc7\x31\x01\x00\x00\x0c\xc2\x30\x84\x21\x0c\x61\x15\x51\x59\x5b\xbe\x24\xb1\x71\x91\x98\xd4\xd6\x55\xfa\x99\x9d\x9b\xec\x83\xc5\x21\x78\x17\xf2\x17\xc1\x59\xa8\x0b\x3a\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82' >"$scratch/cover.png"
head -c $((44100 * 4 * 3)) /dev/urandom >"$scratch/noise.raw"
encode() {
    local out=$1
    shift
    # lame warns that its sound-file library may ignore -r; the raw input is read as raw.
    lame --quiet -r -s 44.1 --bitwidth 16 -b 128 --add-id3v2 --tl "Demo Library" --ty 2024 \
        --tg Ambient "$@" "$scratch/noise.raw" "$library/$out" 2>/dev/null
}
encode "01 Morning Light.mp3" --tt "Morning Light" --ta "Åsa Öberg" --tn 1/3 \
    --tc "first take" --ti "$scratch/cover.png"
encode "02 Harbour.mp3" --tt "Harbour" --ta "Demo Ensemble" --tn 2/3
encode "03 Late Train.mp3" --tt "Late Train" --ta "Demo Ensemble" --tn 3/3 --tc "live"
printf 'not audio, and no codec handles .txt\n' >"$library/notes.txt"

# And one FLAC file: flac's own Vorbis comments, the cover, 8 KiB of padding.
flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 \
    --sample-rate=44100 --padding=8192 -T "TITLE=Quiet Shore" -T "ARTIST=Åsa Öberg" \
    -T "ARTIST=Demo Ensemble" -T "ALBUM=Demo Library" -T "DATE=2024" -T "TRACKNUMBER=4" \
    --picture="3|image/png|cover||$scratch/cover.png" -o "$library/04 Quiet Shore.flac" \
    "$scratch/noise.raw"

# And one M4A file: ffmpeg's AAC with its own items, and the cover added by mutagen.
ffmpeg -loglevel error -f s16le -ar 44100 -ac 2 -i "$scratch/noise.raw" -c:a aac -b:a 128k \
    -metadata title="Evening Tide" -metadata artist="Åsa Öberg" -metadata album="Demo Library" \
    -metadata date=2024 -metadata track=5/5 "$library/05 Evening Tide.m4a"
/usr/bin/python3 - "$library/05 Evening Tide.m4a" "$scratch/cover.png" <<'PY'
import sys
from mutagen.mp4 import MP4, MP4Cover
m = MP4(sys.argv[1])
m.tags["covr"] = [MP4Cover(open(sys.argv[2], "rb").read(), MP4Cover.FORMAT_PNG)]
m.save()
PY

# And an Ogg Vorbis and an Opus file: oggenc's and opusenc's own comments, the Opus one with the
# cover.
oggenc -Q -r -C 2 -R 44100 -B 16 -t "Low Tide" -a "Demo Ensemble" -l "Demo Library" -d 2024 \
    -N 6 -o "$library/06 Low Tide.ogg" "$scratch/noise.raw"
opusenc --quiet --raw --raw-rate 44100 --title "Night Ferry" --artist "Åsa Öberg" \
    --album "Demo Library" --date 2024 --comment TRACKNUMBER=7 --picture "$scratch/cover.png" \
    "$scratch/noise.raw" "$library/07 Night Ferry.opus"

# What swxhost tags prints for a file below its "== NAME" line.
tags_of() {
    wine "$install/swxhost.exe" tags "$(winpath "$1")" 2>/dev/null | sed '1d; /^$/d'
}

# What mutagen finds in a file, on one line: the ID3v2 version (or "none"), "v1" when an ID3v1
# tag ends the file (else "-"), then the frame ids in order.
state_of() {
    /usr/bin/python3 - "$1" <<'PY'
import sys
from mutagen.id3 import ID3, ID3NoHeaderError
path = sys.argv[1]
with open(path, "rb") as f:
    data = f.read()
try:
    tags = ID3(path, translate=False, load_v1=False)
    version, ids = "ID3v2.%d" % tags.version[1], sorted({f.FrameID for f in tags.values()})
except ID3NoHeaderError:
    version, ids = "none", []
print(" ".join([version, "v1" if data[-128:-125] == b"TAG" else "-"] + ids))
PY
}

fail() {
    echo "demo: FAILED: $*" >&2
    exit 1
}

declare -A listed_before=() frames_before=()

# What metaflac finds in a FLAC file, one Vorbis comment a line, sorted.
flac_state_of() {
    metaflac --export-tags-to=- "$1" | sort
}

# What mutagen finds in an MP4 file, one item a line (a cover as its format and size), sorted.
mp4_state_of() {
    /usr/bin/python3 - "$1" <<'PY'
import sys
from mutagen.mp4 import MP4, MP4Cover
for key, values in sorted((MP4(sys.argv[1]).tags or {}).items()):
    values = values if isinstance(values, list) else [values]
    shown = [f"cover {v.imageformat} {len(v)} bytes" if isinstance(v, MP4Cover) else str(v) for v in values]
    print(f"{key}={', '.join(shown)}")
PY
}

# What mutagen finds in an Ogg Vorbis or Opus file, one comment a line (pictures by their size),
# sorted, names in upper case as Vorbis comments compare them (oggenc writes "title", the codec
# writes the names it shares with the other codecs as "TITLE").
ogg_state_of() {
    /usr/bin/python3 - "$1" <<'PY'
import mutagen, sys
for key, value in sorted((k.upper(), v) for k, v in mutagen.File(sys.argv[1]).tags):
    print("%s=%s" % (key, value if len(value) < 60 else "(%d bytes)" % len(value)))
PY
}

# show STAGE: prints every MP3, FLAC, M4A, Ogg and Opus file's tags as swxhost and mutagen (or
# metaflac) see them, and checks that they are what STAGE (before, updated, removed) must leave.
show() {
    local f name listed state expected
    for f in "$library"/*.mp3 "$library"/*.flac "$library"/*.m4a "$library"/*.ogg \
        "$library"/*.opus; do
        name=$(basename "$f")
        printf -- '-- %s\n' "$name"
        listed=$(tags_of "$f") || fail "swxhost tags failed on $name"
        printf '   swxhost tags:\n%s\n' "$(sed 's/^/     /' <<<"${listed:-(none)}")"
        if [[ "$f" == *.m4a ]]; then
            state=$(mp4_state_of "$f")
            printf '   mutagen: %s\n' "$(paste -sd ';' <<<"${state:-no items}")"
            case $1 in
            before) [ -n "$state" ] || fail "$name: mutagen reads no items" ;;
            updated) [ "$state" = "${frames_before[$name]}" ] ||
                fail "$name: mutagen reads other items after the update than before" ;;
            removed) [ -z "$state" ] || fail "$name: items left after the remove: $state" ;;
            esac
        elif [[ "$f" == *.ogg || "$f" == *.opus ]]; then
            state=$(ogg_state_of "$f")
            printf '   mutagen: %s\n' "$(paste -sd ';' <<<"${state:-no comments}")"
            ogginfo "$f" >/dev/null 2>&1 || fail "$name: ogginfo finds errors"
            case $1 in
            before) [ -n "$state" ] || fail "$name: mutagen reads no comments" ;;
            updated) [ "$state" = "${frames_before[$name]}" ] ||
                fail "$name: mutagen reads other comments after the update than before" ;;
            removed) [ -z "$state" ] || fail "$name: comments left after the remove: $state" ;;
            esac
        elif [[ "$f" == *.flac ]]; then
            state=$(flac_state_of "$f")
            printf '   metaflac: %s\n' "$(paste -sd ';' <<<"${state:-no Vorbis comments}")"
            case $1 in
            before) [ -n "$state" ] || fail "$name: metaflac reads no comments" ;;
            updated) [ "$state" = "${frames_before[$name]}" ] ||
                fail "$name: metaflac reads other comments after the update than before" ;;
            removed) [ -z "$state" ] || fail "$name: comments left after the remove: $state" ;;
            esac
        else
            /usr/bin/python3 "$top/tests/e2e/mp3_check.py" show "$f"
            state=$(state_of "$f")
            case $1 in
            before)
                [[ $state == "ID3v2.3 v1 "* && " $state " == *" TYER "* ]] ||
                    fail "$name: expected ID3v2.3 with TYER and an ID3v1 tag, mutagen reads: $state"
                ;;
            updated)
                expected="ID3v2.4 - $(tr ' ' '\n' <<<"${frames_before[$name]}" |
                    sed 's/^TYER$/TDRC/' | sort | paste -sd ' ')"
                [ "$state" = "$expected" ] ||
                    fail "$name: expected \"$expected\" after the update, mutagen reads: $state"
                ;;
            removed)
                [ "$state" = "none -" ] ||
                    fail "$name: tags left after the remove, mutagen reads: $state"
                ;;
            esac
            if [ "$1" = before ]; then state=${state#* * }; fi
        fi
        case $1 in
        before)
            [ -n "$listed" ] || fail "$name: swxhost tags lists nothing"
            listed_before[$name]=$listed
            frames_before[$name]=$state
            ;;
        updated)
            # The update drops the ID3v1 tags, and with them the MP3 codec's element for one.
            [ "$listed" = "$(grep -v '^ID3v1=' <<<"${listed_before[$name]}")" ] ||
                fail "$name: swxhost tags lists other tags after the update than before"
            ;;
        removed)
            [ -z "$listed" ] || fail "$name: swxhost tags still lists tags after the remove"
            ;;
        esac
    done
}

# drive COMMAND DONE [OPTION...]: swxhost COMMAND -r -v on the library folder; every MP3, FLAC,
# M4A, Ogg and Opus file must come back ok, in the order of their names, notes.txt be named as a
# file no codec handles, which makes swxhost's own status 3, and the summary count the seven as
# DONE.
drive() {
    local command=$1 done=$2 output errors status=0 f expected=""
    shift 2
    output=$(wine "$install/swxhost.exe" "$command" -r -v "$@" "$(winpath "$library")" \
        2>"$scratch/errors") || status=$?
    errors=$(cat "$scratch/errors")
    sed 's/^/   /' <<<"$output"
    sed 's/^/   (stderr) /' <<<"$errors"
    [ "$status" = 3 ] || fail "swxhost $command ended with status $status, not 3 (notes.txt has no codec)"
    for f in "$library"/*; do
        [[ "$f" == *.mp3 || "$f" == *.flac || "$f" == *.m4a || "$f" == *.ogg || "$f" == *.opus ]] &&
            expected+="ok: $(winpath "$f")"$'\n'
    done
    [ "$output" = "${expected%$'\n'}" ] || fail "swxhost $command did not report each file ok once, in order"
    grep -Fq "no codec: $(winpath "$library/notes.txt"): no codec in " <<<"$errors" ||
        fail "swxhost $command: notes.txt not named as a file without a codec"
    [ "$(tail -n 1 <<<"$errors")" = "8 files: 7 $done, 1 without a codec" ] ||
        fail "swxhost $command: not the summary expected"
}

step "demo: the tags as they are"
show before

step "demo: swxhost update -r -v --id3v2 4 --id3v1 drop (\"WriteVersion\" 4, \"WriteID3v1\" 2 under $codec_settings_key for the run)"
set_codec_setting WriteVersion 3
drive update updated --id3v2 4 --id3v1 drop
[ "$(wine reg query "$codec_settings_key" /v WriteVersion 2>/dev/null | tr -d '\r' |
    awk '$1 == "WriteVersion" { print $3 }')" = 0x3 ] ||
    fail "swxhost update did not put \"WriteVersion\" back"

step "demo: a file named that no codec handles goes to the plug-in, which says so"
status=0
wine "$install/swxhost.exe" update "$(winpath "$library/notes.txt")" 2>"$scratch/errors" || status=$?
sed 's/^/   /' "$scratch/errors"
[ "$status" = 3 ] || fail "swxhost update notes.txt ended with status $status, not 3"
grep -Fq "; the plug-in says: Error: Codec for handling '.txt' files" "$scratch/errors" ||
    fail "swxhost update notes.txt: the plug-in's message is not shown"
step "demo: the tags after the update"
show updated

step "demo: swxhost remove"
drive remove cleared
step "demo: the tags after the remove"
show removed
step "demo: every result is what it shows"
