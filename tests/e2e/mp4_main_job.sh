#!/usr/bin/env bash
# The main job on real MP4 audio files, judged by readers that are not ours: ffmpeg encodes AAC
# (moov in front and at the end) and ALAC with a chapter track, ffmpeg, AtomicParsley, kid3-cli
# and mutagen tag them, atoms no writer makes are added by hand, and the staged host runs the
# plug-in with the staged MP4 codec over all of them at once, as a user runs it. mutagen,
# AtomicParsley -t, exiftool, ffmpeg (the audio packets and a decode) and ffprobe (chapters) read
# the result. Runs inside ./run test (Wine prefix and server up). Usage: mp4_main_job.sh STAGE SCRATCH
set -euo pipefail
# shellcheck source=tests/e2e/script_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_steps.sh"
stage=$1
scratch=$2
use_codec mp4codec.dll Padding KeepFileTime

step "mp4 main job: sample files in $scratch (ffmpeg encodes; ffmpeg, AtomicParsley, kid3-cli, mutagen tag)"
rm -rf "$scratch"
mkdir -p "$scratch/source"
mapfile -t files < <("$py" "$here/mp4_samples.py" make "$scratch/source")
[ "${#files[@]}" -gt 5 ] || { echo "no corpus made" >&2; exit 1; }

# hosts MODE DIR: one swxhost over every file of the corpus in DIR; each must be ok.
hosts() {
    local mode=$1 dir=$2 args=() out name
    for name in "${files[@]}"; do
        args+=("$(winpath "$dir/$name")")
    done
    out=$(swxhost "$mode" "${args[@]}" 2>&1 | tr -d '\r') || true
    printf '   %s\n' "${out//$'\n'/$'\n'   }"
    for name in "${files[@]}"; do
        grep -q "^ok: .*$name\$" <<<"$out" || failed "$mode of $name was not ok"
    done
}

for mode in update remove; do
    step "mp4 main job: swxhost $mode over ${#files[@]} files"
    mkdir -p "$scratch/$mode"
    for name in "${files[@]}"; do
        cp "$scratch/source/$name" "$scratch/$mode/$name"
    done
    declare -A inode=()
    for name in "${files[@]}"; do
        inode[$name]=$(stat -c %i "$scratch/$mode/$name")
    done
    hosts "$mode" "$scratch/$mode"
    for name in "${files[@]}"; do
        check=()
        [ "$mode" = remove ] && check=(--removed)
        "$py" "$here/mp4_samples.py" check "$scratch/source/$name" "$scratch/$mode/$name" "${check[@]}" ||
            failed "checks after $mode of $name"
        # A removal empties the ilst where it is; nothing else of the file moves.
        if [ "$mode" = remove ] && [ "${inode[$name]}" != "$(stat -c %i "$scratch/$mode/$name")" ]; then
            failed "$name was not written in place by the removal"
        fi
    done
    leftover=$(find "$scratch/$mode" -name '~swx*')
    [ -z "$leftover" ] || failed "left beside the files: $leftover"
done

# A second update of the updated files changes nothing the readers see.
step "mp4 main job: the updated files updated again"
cp -r "$scratch/update" "$scratch/again"
hosts update "$scratch/again"
for name in "${files[@]}"; do
    "$py" "$here/mp4_samples.py" check "$scratch/source/$name" "$scratch/again/$name" ||
        failed "checks after a second update of $name"
done

# The checks themselves must see damage.
for what in audio cover chapters; do
    step "mp4 main job: the checks reject a file with damaged $what"
    "$py" "$here/mp4_samples.py" damage "$scratch/update/hand_udta.m4a" "$scratch/damaged-$what.m4a" "$what"
    if "$py" "$here/mp4_samples.py" check "$scratch/source/hand_udta.m4a" \
        "$scratch/damaged-$what.m4a" >/dev/null; then
        failed "the checks passed a file with damaged $what"
    fi
done

checks_done "mp4 main job"
