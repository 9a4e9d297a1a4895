/*
 * Turns genre numbers into names and back, and splits an ID3 genre text into the genres it lists.
 * ReadGenres takes the references in parentheses from the front, then treats what is left as one
 * last genre. It resolves numbers through GenreName, so both lookups depend on the order of the
 * one table.
 */
#include "reference_codecs/tags/genre_table.h"

#include "reference_codecs/tags/ascii_case.h"
#include "reference_codecs/tags/text_encoding.h"

#include <cstdlib>

namespace tags {

namespace {

// A name's position is its genre number, from 0 for "Blues" through 17 for "Rock" to 147 for
// "Synthpop". Inserting, removing or reordering names would change the meaning of numbers stored
// in files.
const char* const genreNames[] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "Alternative Rock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychedelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebop",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A Cappella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Afro-Punk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "JPop",
    "Synthpop",
};
constexpr int genreCount = int(sizeof genreNames / sizeof genreNames[0]);

} // namespace

// An index out of range gives an empty string, not null, so ReadGenres can make a std::string of
// it and take it for an unknown reference.
const char* GenreName(int index) {
    return index >= 0 && index < genreCount ? genreNames[index] : "";
}

int GenreIndex(const std::string& name) {
    for (int i = 0; i < genreCount; ++i) {
        if (SameIgnoringAsciiCase(name, genreNames[i])) {
            return i;
        }
    }
    return -1;
}

// "(4)(RX)Live" gives "Disco", "Remix" and "Live"; an empty text gives no genres.
std::vector<std::string> ReadGenres(const std::string& text) {
    std::vector<std::string> genres;
    auto reference = [](const std::string& ref) -> std::string {
        if (ref == "RX") {
            return "Remix";
        }
        if (ref == "CR") {
            return "Cover";
        }
        // Three digits at most keep atoi in range and leave a text like "1980" as a literal name.
        if (!ref.empty() && ref.size() <= 3 && IsDigits(ref, ref.size())) {
            return GenreName(std::atoi(ref.c_str()));
        }
        return std::string();
    };
    std::size_t at = 0;
    // A doubled parenthesis is an escaped one that begins plain text, so it ends the references.
    while (at < text.size() && text[at] == '(' && at + 1 < text.size() && text[at + 1] != '(') {
        const std::size_t close = text.find(')', at);
        if (close == std::string::npos) {
            break;
        }
        const std::string name = reference(text.substr(at + 1, close - at - 1));
        // Leaves at before the parenthesis, so that a text such as "(Live) Rock" stays whole, as
        // does a number outside the table.
        if (name.empty()) {
            break;
        }
        genres.push_back(name);
        at = close + 1;
    }
    std::string rest = text.substr(at);
    // Drops the escape: "((Live)" becomes the genre "(Live)".
    if (rest.compare(0, 2, "((") == 0) {
        rest.erase(0, 1);
    }
    if (!rest.empty()) {
        // The remainder may itself be a bare reference: "17" becomes "Rock", while "200", which
        // has no name here, stays "200".
        const std::string plain = reference(rest);
        const std::string name = plain.empty() ? rest : plain;
        // A refinement after references ("(4)Eurodisco") is a genre of its own, so that no
        // reference is lost; one that repeats the last reference's name ("(17)Rock") is it.
        if (genres.empty() || genres.back() != name) {
            genres.push_back(name);
        }
    }
    return genres;
}

} // namespace tags
