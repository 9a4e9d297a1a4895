# shellcheck shell=bash
# The MP3 codec's settings in the Wine prefix, for scripts that change them for a run. The
# settings belong to the prefix's user: save_codec_settings notes what is there, and
# restore_codec_settings (meant for an EXIT trap) puts it back, or removes what was not set.
# Sourced; needs wine on PATH and the prefix's server up.
codec_settings_key='HKCU\Software\corvantis\sonarwell\ID3'
codec_settings=(WriteVersion WriteID3v1)
declare -gA codec_settings_saved=()

save_codec_settings() {
    local name
    for name in "${codec_settings[@]}"; do
        codec_settings_saved[$name]=$(wine reg query "$codec_settings_key" /v "$name" 2>/dev/null |
            tr -d '\r' | awk -v n="$name" '$1 == n && $2 == "REG_DWORD" { print $3 }') || true
    done
}

# set_codec_setting NAME VALUE; a VALUE of - removes the value, so the codec's default applies.
set_codec_setting() {
    if [ "$2" = - ]; then
        wine reg delete "$codec_settings_key" /v "$1" /f >/dev/null 2>&1 || true
    else
        wine reg add "$codec_settings_key" /v "$1" /t REG_DWORD /d "$2" /f >/dev/null 2>&1
    fi
}

restore_codec_settings() {
    local name
    for name in "${codec_settings[@]}"; do
        set_codec_setting "$name" "${codec_settings_saved[$name]:--}"
    done
}
