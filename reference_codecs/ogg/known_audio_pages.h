#pragma once

#include "reference_codecs/common/codec_file.h"
#include "reference_codecs/ogg/core/ogg_stream.h"

// The audio pages of the Ogg files this process scanned or wrote in place last, each with the
// version of the file they were found in. The calls of one tag job come one after the other
// (GetTags, DeleteAllTags, SetTags); only the first reads and checks the megabytes of audio
// pages, the others take them as known while the file is the version it was. Shared by the
// process's threads.

// The pages known of the file in this version; false when none are.
bool LookUpAudioPages(const FileVersion& version, ogg::AudioPages& pages);
// Keeps the pages of the file in this version, in place of what was known of its path: any other
// version of the file, a rewrite's new file among them, finds none.
void KeepAudioPages(const FileVersion& version, const ogg::AudioPages& pages);
