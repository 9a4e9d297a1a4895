#!/usr/bin/env bash
# The main job on real MP3 files, judged by readers that are not ours: mutagen writes ID3v2.3
# and v2.4 tags (and ID3v1, APEv2) in front of lame's audio, the staged host runs the plug-in
# with the staged MP3 codec, and mutagen and exiftool read the result. Runs inside ./run test
# (Wine prefix and server up). Usage: mp3_main_job.sh STAGE SCRATCH
set -euo pipefail
# shellcheck source=tests/e2e/script_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_steps.sh"
stage=$1
scratch=$2

use_codec mp3codec.dll WriteVersion WriteID3v1

step "mp3 main job: sample files in $scratch (lame audio, mutagen tags)"
rm -rf "$scratch"
mkdir -p "$scratch"
audio="$scratch/audio.mp3"
"$py" "$here/mp3_samples.py" audio "$audio" 3
for kind in rich23 rich24; do
    "$py" "$here/mp3_samples.py" tag "$scratch/$kind.mp3" "$audio" "$kind" --v1
done
"$py" "$here/mp3_samples.py" tag "$scratch/ape.mp3" "$audio" rich23 --v1 --ape
"$py" "$here/mp3_samples.py" tag "$scratch/rich24-no-v1.mp3" "$audio" rich24

# source tag, "WriteVersion", "WriteID3v1" (-: not set, so ID3v2.4 and no new ID3v1; an ID3v1 tag
# the file has is brought up to date whatever the setting)
cases=(
    "rich23 4 0"
    "rich24-no-v1 4 0"
    "rich23 3 1"
    "rich24 3 0"
    "rich24 4 1"
    "rich23 - -"
)
first_updated=""
for entry in "${cases[@]}"; do
    read -r kind setting_version setting_v1 <<<"$entry"
    set_codec_setting WriteVersion "$setting_version"
    set_codec_setting WriteID3v1 "$setting_v1"
    version=${setting_version/-/4}
    v1=${setting_v1/-/0}
    file="$scratch/$kind-version-$setting_version-v1-$setting_v1.mp3"
    cp "$scratch/$kind.mp3" "$file"
    step "mp3 main job: update $kind.mp3 with WriteVersion ${setting_version/-/unset}, WriteID3v1 ${setting_v1/-/unset}"
    flags=()
    [ "$v1" = 1 ] && flags=(--v1)
    if ! host update "$file"; then
        failed "update of $file"
        continue
    fi
    "$py" "$here/mp3_check.py" updated "$scratch/$kind.mp3" "$file" "$audio" "$version" \
        "${flags[@]}" || failed "checks after update of $file"
    [ -n "$first_updated" ] || first_updated=$file

    step "mp3 main job: remove the tags again"
    host remove "$file" || failed "remove of $file"
    "$py" "$here/mp3_check.py" removed "$file" "$audio" || failed "checks after remove of $file"
done

step "mp3 main job: remove ID3v2.3, APEv2 and ID3v1 from ape.mp3"
cp "$scratch/ape.mp3" "$scratch/ape-removed.mp3"
host remove "$scratch/ape-removed.mp3" || failed "remove of ape.mp3"
"$py" "$here/mp3_check.py" removed "$scratch/ape-removed.mp3" "$audio" ||
    failed "checks after remove of ape.mp3"

# The checks themselves must see damage: the first updated file again, with what the plug-in
# must never do to it (its tags are gone now, so it is rebuilt the same way).
if [ -n "$first_updated" ]; then
    read -r kind version v1 <<<"${cases[0]}"
    cp "$scratch/$kind.mp3" "$first_updated"
    set_codec_setting WriteVersion "$version"
    set_codec_setting WriteID3v1 "$v1"
    host update "$first_updated" >/dev/null || failed "update of $first_updated"
    for what in audio frame; do
        step "mp3 main job: the checks reject a file with a damaged $what"
        "$py" "$here/mp3_samples.py" damage "$first_updated" "$scratch/damaged-$what.mp3" "$what"
        if "$py" "$here/mp3_check.py" updated "$scratch/$kind.mp3" "$scratch/damaged-$what.mp3" \
            "$audio" "$version" >/dev/null; then
            failed "the checks passed a file with a damaged $what"
        fi
    done
fi

checks_done "mp3 main job"
