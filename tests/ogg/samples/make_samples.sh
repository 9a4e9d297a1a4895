#!/usr/bin/env bash
# Makes the Ogg samples of the core tests with Debian's writers. Rerun only for new cases: the
# writers are not byte for byte reproducible, the committed files are the data.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "== samples: a 1.5-second tone"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=1.5" -ac 2 -ar 44100 tone.wav
# An image whose base64 form (about 68 KB) makes the comment packet span two pages.
head -c 51000 /dev/urandom >noise.bin
/usr/bin/python3 - <<'PY'
import base64, struct
img = open("noise.bin", "rb").read()
block = struct.pack(">II", 3, 9) + b"image/png" + struct.pack(">I", 5) + b"front" + \
        struct.pack(">IIIII", 16, 16, 24, 0, len(img)) + img
open("picture.txt", "w").write("TITLE=Big\nMETADATA_BLOCK_PICTURE=" +
                               base64.b64encode(block).decode() + "\n")
PY
echo "== samples: oggenc, vorbiscomment, opusenc, ffmpeg"
oggenc -Q -t "Title" -a "Artist one" -c "Comment=x" tone.wav -o "$here/vorbis_oggenc.ogg"
cp "$here/vorbis_oggenc.ogg" "$here/vorbis_spanning_comment.ogg"
vorbiscomment -w -c picture.txt "$here/vorbis_spanning_comment.ogg"
opusenc --quiet --title "Title" --artist "Artist" tone.wav "$here/opus_opusenc.opus"
ffmpeg -loglevel error -y -i tone.wav -c:a libvorbis -metadata title=Title "$here/vorbis_ffmpeg.ogg"
ffmpeg -loglevel error -y -i tone.wav -c:a libopus -metadata title=Title "$here/opus_ffmpeg.opus"
ls -l "$here"
