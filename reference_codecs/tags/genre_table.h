#pragma once

#include <string>
#include <vector>

namespace tags {

// ID3v1 genre name for an index, empty past the table; index for a name, -1 if none.
const char* GenreName(int index);
int GenreIndex(const std::string& name);

// Genre text as people read it: "(17)" and "17" become "Rock", "(17)Rock" becomes "Rock", and
// "(17)(6)Remix" the three genres Rock, Grunge and Remix.
std::vector<std::string> ReadGenres(const std::string& text);

} // namespace tags
