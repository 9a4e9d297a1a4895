#!/usr/bin/env bash
# Holds a built DLL against what a host may load: PE32 for i386, only system DLLs imported,
# and exactly the names of its .def exported, undecorated.
set -euo pipefail
dll=$1
def=$2
dump=$(i686-w64-mingw32-objdump -p "$dll")
fail=0

grep -q 'file format pei-i386' <<<"$(i686-w64-mingw32-objdump -f "$dll")" || {
    echo "not a PE32 i386 file: $dll"
    fail=1
}
grep -q 'Magic.*010b' <<<"$dump" || { echo "optional header is not PE32"; fail=1; }
# The file header's flags come first in the dump (the optional header's DllCharacteristics
# follow); IMAGE_FILE_DLL (0x2000) is what makes the image a library rather than a program.
characteristics=$(awk '/^Characteristics 0x/ {print $2; exit}' <<<"$dump")
if [ -z "$characteristics" ]; then
    echo "no file header characteristics found: $dll"
    fail=1
elif (((characteristics & 0x2000) == 0)); then
    echo "not a DLL: $dll (file header characteristics $characteristics)"
    fail=1
fi

allowed='^(kernel32|user32|gdi32|advapi32|msvcrt|ntdll|comctl32|shell32|version)\.dll$'
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u)
[ -n "$imports" ] || { echo "no import table found"; fail=1; }
while read -r name; do
    [ -z "$name" ] && continue
    if ! grep -qE "$allowed" <<<"$name"; then
        echo "imports a non-system DLL: $name"
        fail=1
    fi
done <<<"$imports"

# Export names from the .def (lines after EXPORTS, first word), against the export table.
wanted=$(sed -n '/^EXPORTS/,$p' "$def" | sed '1d' | awk 'NF && $1 !~ /^;/ {print $1}' | sort)
actual=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] //p' | sort)
if [ "$wanted" != "$actual" ]; then
    echo "export table differs from $def"
    diff <(echo "$wanted") <(echo "$actual") || true
    fail=1
fi
if grep -qE '[@?]' <<<"$actual"; then
    echo "decorated export names: $(grep -E '[@?]' <<<"$actual" | tr '\n' ' ')"
    fail=1
fi

[ "$fail" = 0 ] && echo "ok: $(basename "$dll") is a PE32 i386 DLL importing $(echo $imports) and exporting $(echo $actual | wc -w) names"
exit "$fail"
