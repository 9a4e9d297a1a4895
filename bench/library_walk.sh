#!/usr/bin/env bash
# swxhost on a library: 2,000 small MP3 files in 100 folders of 20, updated through the plug-in
# with the folder named (swxhost update -r, the files found by the host) against the same files
# named on the command line (split into as few swxhost processes as Windows' command line limit
# of 32,767 characters allows, as xargs would), best of three alternating rounds after a warm-up.
# The ratio is the time per file of the first over the second; the dry runs (-n) time swxhost's
# own part, finding and naming the files, apart from the jobs. A run where any file fails ends
# the bench (swxhost and xargs end with a status other than 0).
# Usage: library_walk.sh BUILD. LIBRARY_WALK_FILES sets the number of files (default 2000);
# LIBRARY_WALK_COMPARE_STAGE names the staged tree of another build, whose swxhost and plug-in
# are timed the same way in the same rounds.
set -euo pipefail
build=$1
# shellcheck source=host/bench_steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../host/bench_steps.sh"
files=${LIBRARY_WALK_FILES:-2000}
compare_stage=${LIBRARY_WALK_COMPARE_STAGE:-}
rounds=3

mkdir -p "$build/bench"
make_work library_walk WriteVersion WriteID3v1
set_codec_setting WriteVersion 4
set_codec_setting WriteID3v1 0

step "library walk: $files MP3 files of one second with lame's ID3v2 tag, in folders of 20, in $work/library"
head -c $((44100 * 4)) /dev/urandom >"$work/noise.raw"
lame --quiet -r -s 44.1 --bitwidth 16 -b 128 --tt "Walk" --ta "Library" --tl "Bench" \
    --id3v2-only "$work/noise.raw" "$work/template.mp3" 2>/dev/null
for k in $(seq 0 $((files - 1))); do
    folder=$(printf '%s/library/album%03d' "$work" $((k / 20)))
    mkdir -p "$folder"
    cp "$work/template.mp3" "$(printf '%s/track%02d.mp3' "$folder" $((k % 20)))"
done
mapfile -t names < <(cd "$work/library" && find . -name '*.mp3' | sed 's|^\./||; s|/|\\|g' | sort)

# Relative names from the library folder, so that the lists are as short as they can be. With
# -n, the same without the plug-in: what swxhost itself costs, finding and naming the files.
# host_stage is the staged tree whose swxhost runs.
host_stage=$stage
walked() { (cd "$work/library" && wine "$host_stage/swxhost.exe" update -q "$@" -r .); }
listed() {
    (cd "$work/library" && printf '%s\0' "${names[@]}" |
        xargs -0 -s 32000 wine "$host_stage/swxhost.exe" update -q "$@")
}
processes=$(cd "$work/library" && printf '%s\0' "${names[@]}" | xargs -0 -s 32000 echo | wc -l)

step "library walk: warm-up, then $rounds alternating rounds"
# The walk must find every file, or its time says nothing.
summary=$(cd "$work/library" && wine "$stage/swxhost.exe" update -r . 2>&1 >/dev/null | tail -n 1)
[ "$summary" = "$files files: $files updated" ] || {
    echo "the walk did not update every file: $summary" >&2
    exit 1
}
t_walked=() t_listed=() t_walked_dry=() t_listed_dry=()
o_walked=() o_listed=() o_walked_dry=() o_listed_dry=()
for _ in $(seq "$rounds"); do
    t_walked+=("$(seconds walked)")
    t_listed+=("$(seconds listed)")
    t_walked_dry+=("$(seconds walked -n)")
    t_listed_dry+=("$(seconds listed -n)")
    [ -n "$compare_stage" ] || continue
    host_stage=$compare_stage
    o_walked+=("$(seconds walked)")
    o_listed+=("$(seconds listed)")
    o_walked_dry+=("$(seconds walked -n)")
    o_listed_dry+=("$(seconds listed -n)")
    host_stage=$stage
done
best_walked=$(best "${t_walked[@]}")
best_listed=$(best "${t_listed[@]}")
per() { printf '%.2f' "$(echo "$1 * 1000 / $files" | bc -l)"; }
printf '   %-48s %7.2f s %7s ms a file\n' "swxhost update -r (the folder named)" "$best_walked" \
    "$(per "$best_walked")"
printf '   %-48s %7.2f s %7s ms a file\n' "swxhost update FILE... (xargs, $processes runs)" \
    "$best_listed" "$(per "$best_listed")"
printf '   ratio (folder named / files listed): %s\n' "$(ratio "$best_walked" "$best_listed")"
printf '   dry runs (-n, no plug-in): folder named %.2f s, files listed %.2f s\n' \
    "$(best "${t_walked_dry[@]}")" "$(best "${t_listed_dry[@]}")"
if [ -n "$compare_stage" ]; then
    printf '   %s, the same rounds:\n' "$compare_stage"
    printf '   %-48s %7.2f s %7s ms a file\n' "swxhost update -r (the folder named)" \
        "$(best "${o_walked[@]}")" "$(per "$(best "${o_walked[@]}")")"
    printf '   %-48s %7.2f s %7s ms a file\n' "swxhost update FILE... (xargs, $processes runs)" \
        "$(best "${o_listed[@]}")" "$(per "$(best "${o_listed[@]}")")"
    printf '   dry runs (-n, no plug-in): folder named %.2f s, files listed %.2f s\n' \
        "$(best "${o_walked_dry[@]}")" "$(best "${o_listed_dry[@]}")"
    printf '   this tree / that one: folder named %s, files listed %s, dry runs %s and %s\n' \
        "$(ratio "$best_walked" "$(best "${o_walked[@]}")")" \
        "$(ratio "$best_listed" "$(best "${o_listed[@]}")")" \
        "$(ratio "$(best "${t_walked_dry[@]}")" "$(best "${o_walked_dry[@]}")")" \
        "$(ratio "$(best "${t_listed_dry[@]}")" "$(best "${o_listed_dry[@]}")")"
fi
