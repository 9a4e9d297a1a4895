#!/usr/bin/env bash
# The main job on a small MP3 library: lame encodes and tags a few files (ID3v2.3 and ID3v1, one
# with a cover picture), swxhost prints their tags, rewrites them through the plug-in and the
# MP3 codec (as ID3v2.4, no ID3v1), prints them again, then removes them all. What mutagen reads
# is shown beside each step when it is installed. Usage: demo.sh STAGE SCRATCH
set -euo pipefail
stage=$1
scratch=$2
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
install="$scratch/install"
library="$scratch/library"

step() { printf '== %s\n' "$*"; }
winpath() { winepath -w "$1" 2>/dev/null; }
have_mutagen() { /usr/bin/python3 -c 'import mutagen' 2>/dev/null; }
# shellcheck source=host/codec_settings.sh
source "$top/host/codec_settings.sh"

save_codec_settings
trap restore_codec_settings EXIT

step "demo: install tree in $install (swxhost.exe, Compression\\swxtag.dll, Playdeck\\Input\\mp3codec.dll)"
rm -rf "$scratch"
mkdir -p "$install/Compression" "$install/Playdeck/Input" "$library"
cp "$stage/swxhost.exe" "$install/"
cp "$stage/Compression/swxtag.dll" "$install/Compression/"
cp "$stage/Playdeck/Input/mp3codec.dll" "$install/Playdeck/Input/"
cp "$stage/Playdeck/Input/flaccodec.dll" "$install/Playdeck/Input/"

step "demo: sample library in $library (lame: three seconds of noise, ID3v2.3 and ID3v1 tags)"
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
# And one FLAC file: flac's own Vorbis comments, the cover, 8 KiB of padding.
flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 \
    --sample-rate=44100 --padding=8192 -T "TITLE=Quiet Shore" -T "ARTIST=Åsa Öberg" \
    -T "ARTIST=Demo Ensemble" -T "ALBUM=Demo Library" -T "DATE=2024" -T "TRACKNUMBER=4" \
    --picture="3|image/png|cover||$scratch/cover.png" -o "$library/04 Quiet Shore.flac" \
    "$scratch/noise.raw"
printf 'not audio, and no codec handles .txt\n' >"$library/notes.txt"

args=()
for f in "$library"/*; do args+=("$(winpath "$f")"); done

show() {
    local f
    for f in "$library"/*.mp3 "$library"/*.flac; do
        printf -- '-- %s\n' "$(basename "$f")"
        # swxhost prints the narrow (ANSI) forms: Wine's code page here is Windows-1252.
        tags=$(wine "$install/swxhost.exe" tags "$(winpath "$f")" | tr -d '\r' |
            iconv -c -f WINDOWS-1252 -t UTF-8 | sed '/^$/d; s/^/     /')
        printf '   swxhost tags:\n%s\n' "${tags:-     (none)}"
        if [[ "$f" == *.flac ]]; then
            printf '   metaflac: %s\n' "$(metaflac --export-tags-to=- "$f" | paste -sd ';')"
        elif have_mutagen; then
            /usr/bin/python3 "$top/tests/e2e/mp3_check.py" show "$f"
        fi
    done
}

step "demo: the tags as they are"
show

step "demo: swxhost update as ID3v2.4 without ID3v1 (\"WriteVersion\" 4, \"WriteID3v1\" 0 under $codec_settings_key)"
set_codec_setting WriteVersion 4
set_codec_setting WriteID3v1 0
wine "$install/swxhost.exe" update "${args[@]}" | tr -d '\r' | sed 's/^/   /' || true
step "demo: the tags after the update"
show

step "demo: swxhost remove"
wine "$install/swxhost.exe" remove "${args[@]}" | tr -d '\r' | sed 's/^/   /' || true
step "demo: the tags after the remove"
show
