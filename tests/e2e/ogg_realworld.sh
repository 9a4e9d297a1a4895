#!/usr/bin/env bash
# The tag job on the Ogg real-world corpus (tests/ogg/realworld/: files tagged by oggenc,
# vorbiscomment, opusenc, ffmpeg, kid3-cli and mutagen, and layouts of our own), judged without our
# code by ogg_check.py: the pages, ogginfo, opusinfo, mutagen, vorbiscomment and the decoded audio.
# Each pass copies its files, runs the staged host once over all of them and checks every file:
# update, the update of the updated files, and remove. Runs inside ./run test (Wine prefix and
# server up). Usage: ogg_realworld.sh STAGE SCRATCH
set -euo pipefail
# shellcheck source=tests/e2e/script_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_steps.sh"
stage=$1
scratch=$2
corpus="$here/../ogg/realworld"

use_codec oggcodec.dll Padding KeepFileTime

mapfile -t names < <(cd "$corpus" && ls -- *.ogg *.opus)

# run_pass NAME MODE FROM VERDICT: copies FROM's files into SCRATCH/NAME, runs `swxhost MODE` on
# all of them and judges each against the corpus.
run_pass() {
    local pass=$1 mode=$2 from=$3 verdict=$4 dir="$scratch/$1" name
    step "ogg real world: $pass: $mode ${#names[@]} files from ${from##*/}"
    rm -rf "$dir"
    mkdir -p "$dir"
    for name in "${names[@]}"; do cp "$from/$name" "$dir/$name"; done
    (cd "$dir" && swxhost "$mode" "${names[@]}" 2>&1 | tr -d '\r') >"$dir.host" || true
    "$py" "$here/ogg_check.py" "$verdict" "$corpus" "$dir" "${names[@]}" >"$dir.check" 2>&1 || true
    report_verdicts "$pass" "$dir.host" "$dir.check" "${names[@]}"
}

rm -rf "$scratch"
mkdir -p "$scratch"
run_pass update update "$corpus" updated
run_pass update-again update "$scratch/update" updated
run_pass remove remove "$corpus" removed

# The checks themselves: a copy that mutagen gave one field less, and one with an audio byte
# changed under a valid CRC, must be rejected; mutagen's own removal passes.
step "ogg real world: the checks reject a lost field and a changed audio byte, and pass mutagen's removal"
control="$scratch/control"
mkdir -p "$control"
"$py" - "$here" "$corpus" "$control" <<'PY'
import shutil, sys
sys.path.insert(0, sys.argv[1])
from ogg_check import pages_of, page_bytes
from mutagen.oggvorbis import OggVorbis
corpus, control = sys.argv[2:]
shutil.copy(corpus + "/vorbiscomment-fields.ogg", control)
f = OggVorbis(control + "/vorbiscomment-fields.ogg")
del f["ALBUM"]
f.save()
pages = pages_of(open(corpus + "/ffmpeg.opus", "rb").read())
body = bytearray(pages[-1]["body"])
body[len(body) // 2] ^= 1
pages[-1]["body"] = bytes(body)
open(control + "/ffmpeg.opus", "wb").write(b"".join(page_bytes(p) for p in pages))
shutil.copy(corpus + "/kid3.ogg", control)
OggVorbis(control + "/kid3.ogg").delete()
PY
for name in vorbiscomment-fields.ogg ffmpeg.opus; do
    if "$py" "$here/ogg_check.py" updated "$corpus" "$control" "$name" >"$control/$name.check"; then
        failed "the checks passed $name: $(cat "$control/$name.check")"
    fi
done
"$py" "$here/ogg_check.py" removed "$corpus" "$control" kid3.ogg >"$control/kid3.check" ||
    failed "the checks reject mutagen's removal: $(cat "$control/kid3.check")"

checks_done "ogg real world"
