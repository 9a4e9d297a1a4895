#!/usr/bin/env bash
# The main job on sample files: a small install tree with a fixture codec, swxhost update and
# remove on a few files, and what the codec was asked to do. Usage: demo.sh STAGE SCRATCH
set -euo pipefail
stage=$1
scratch=$2
fixtures="$(dirname "$stage")/fixtures"
install="$scratch/install"
files="$scratch/files"
log="$scratch/codec.log"

step() { printf '== %s\n' "$*"; }
winpath() { winepath -w "$1" 2>/dev/null; }

show_files() {
    local f
    for f in "$files"/*; do
        printf -- '-- %s\n' "$(basename "$f")"
        sed 's/^/   /' "$f"
    done
}

show_log() {
    if [ -s "$log" ]; then
        grep -v ' WhatFormats ' "$log" | tr -d '\r' | sed 's/ list=[^ ]*//; s/^/   /' || true
    fi
    rm -f "$log"
}

step "demo: install tree in $install (swxhost.exe, Compression\\swxtag.dll, Playdeck\\Input\\full_codec.dll)"
rm -rf "$scratch"
mkdir -p "$install/Compression" "$install/Playdeck/Input" "$files"
cp "$stage/swxhost.exe" "$install/"
cp "$stage/Compression/swxtag.dll" "$install/Compression/"
cp "$fixtures/full_codec.dll" "$install/Playdeck/Input/"

step "demo: sample files (the fixture codec keeps tags as TAG lines inside the file)"
printf 'AUDIO DATA\nTAG Artist=Ann Example\nTAG Title=First Song\n' >"$files/first.fix"
printf 'AUDIO DATA\nTAG Artist=Bob Example\n' >"$files/SECOND.FIX"
printf 'AUDIO DATA\n' >"$files/untagged.fix"
printf 'AUDIO DATA\nTAG Title=Nobody reads me\n' >"$files/other.xyz"
show_files

export SWX_FIXTURE_LOG
SWX_FIXTURE_LOG=$(winpath "$log")
args=()
for f in "$files"/*; do args+=("$(winpath "$f")"); done

step "demo: swxhost update (read the tags, remove them, write them back)"
wine "$install/swxhost.exe" update "${args[@]}" || true
step "demo: what the codec was asked to do"
show_log
show_files

step "demo: swxhost remove (remove all tags)"
wine "$install/swxhost.exe" remove "${args[@]}" || true
step "demo: what the codec was asked to do"
show_log
show_files
