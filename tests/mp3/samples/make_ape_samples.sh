#!/usr/bin/env bash
# Writes the APEv2 samples that tests/mp3/apev2_test.cpp reads, with the writers users run:
# mp3gain's ReplayGain tag behind lame's ID3v1 tag, and mutagen's APEv2 writer with every kind of
# item beside an ID3v2.4 tag. Usage: make_ape_samples.sh OUT_DIR
set -euo pipefail
out=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "== samples: a 0.3 s tone in $tmp"
ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=0.3 -ar 44100 -ac 1 "$tmp/tone.wav"

echo "== samples: $out/ape-mp3gain.mp3 (lame's ID3v1, then mp3gain -r)"
lame --quiet -b 64 --id3v1-only --tt "Tone" --ta "Lame" --ty 2001 --tn 3 --tg Rock \
    "$tmp/tone.wav" "$out/ape-mp3gain.mp3"
mp3gain -q -r -k "$out/ape-mp3gain.mp3" >/dev/null

echo "== samples: $out/ape-mutagen.mp3 (mutagen's APEv2 and ID3v2.4 writers)"
lame --quiet -b 64 "$tmp/tone.wav" "$out/ape-mutagen.mp3"
/usr/bin/python3 - "$out/ape-mutagen.mp3" <<'EOF'
import sys
from mutagen.apev2 import APEv2, APEValue, BINARY, EXTERNAL
from mutagen.id3 import ID3, TIT2, TXXX

path = sys.argv[1]
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")
JPEG = bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffd9")
ape = APEv2()
ape["Title"] = "APE title"
ape["Artist"] = ["First", "Second"]
ape["Album"] = "\u00c1lbum \u221e"
ape["Year"] = "2004"
ape["Track"] = "3/12"
ape["Genre"] = "Jazz"
ape["Comment"] = "ape comment"
ape["Composer"] = "Composer"
ape["Disc"] = "1/2"
ape["Lyrics"] = "line one\nline two"
ape["Cover Art (Front)"] = APEValue(b"cover.png\0" + PNG, BINARY)
ape["Cover Art (Back)"] = APEValue(JPEG, BINARY)
ape["REPLAYGAIN_TRACK_GAIN"] = "+0.69 dB"
ape["REPLAYGAIN_ALBUM_GAIN"] = "-1.25 dB"
ape["MP3GAIN_UNDO"] = "-002,-002,N"
ape["Blob"] = APEValue(bytes(range(256)), BINARY)
ape["Related"] = APEValue("http://example.org/related", EXTERNAL)
ape.save(path)
# The ID3v2 tag holds a title and a gain of its own (lower case, as some writers have it); its
# ID3v1 tag lands behind the APEv2 tag.
id3 = ID3()
id3.add(TIT2(encoding=3, text=["ID3 title"]))
id3.add(TXXX(encoding=3, desc="replaygain_track_gain", text=["-3.00 dB"]))
id3.save(path, v1=2, v2_version=4)
EOF
