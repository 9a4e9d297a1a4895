#pragma once

#include <string>
#include <vector>

namespace mp3 {

// ID3v1 genre name for an index, empty past the table; index for a name, -1 if none.
const char* GenreName(int index);
int GenreIndex(const std::string& name);

// Genre text as people read it: "(17)" and "17" become "Rock", "(17)Rock" becomes "Rock".
std::vector<std::string> ReadGenres(const std::string& text);

} // namespace mp3
