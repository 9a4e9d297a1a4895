#include "reference_codecs/tags/comment_naming.h"

#include <gtest/gtest.h>

using tags::TagItem;
using Fields = std::vector<std::string>;

namespace {

std::string Describe(const std::vector<TagItem>& items) {
    std::string text;
    for (const TagItem& item : items) {
        text += item.name + "=" + item.value + (item.payload.empty() ? "" : "+bytes") + ";";
    }
    return text;
}

} // namespace

TEST(CommentNaming, FieldsReadUnderTheMp3CodecsNamesAndWriteBackUnchanged) {
    const struct {
        Fields fields;
        const char* elements;
        Fields written; // when it differs from fields
    } cases[] = {
        {{"ARTIST=a", "title=t", "Album=b", "GENRE=Rock"},
         "ARTIST=a;TITLE=t;ALBUM=b;GENRE=Rock;",
         {"ARTIST=a", "TITLE=t", "ALBUM=b", "GENRE=Rock"}},
        {{"DATE=1993-07-05", "ALBUMARTIST=x", "COMPOSER=y", "ORIGINALDATE=1970"},
         "YEAR=1993-07-05;TPE2=x;TCOM=y;TDOR=1970;",
         {}},
        // A number joins its total, which stays beside it, so the two fields come back.
        {{"TRACKNUMBER=7", "DISCNUMBER=1", "TRACKTOTAL=12", "DISCTOTAL=2"},
         "TRACK=7/12;TPOS=1/2;TRACKTOTAL=12;DISCTOTAL=2;",
         {}},
        // One field holding both is written back as one field.
        {{"TRACKNUMBER=4/11", "DISCNUMBER=1/2"}, "TRACK=4/11;TPOS=1/2;", {}},
        {{"TRACKNUMBER=4/11", "TRACKTOTAL=12"}, "TRACK=4/11;TRACKTOTAL=12;", {}},
        {{"TRACKNUMBER=4", "TRACKTOTAL=11/12"}, "TRACK=4;TRACKTOTAL=11/12;", {}},
        // A total that cannot be joined keeps its own name.
        {{"TRACKTOTAL=12"}, "TRACKTOTAL=12;", {}},
        // Where reading could not join it back, "n/total" is written as it came.
        {{"TRACKNUMBER=1/4", "TRACKNUMBER=2", "TRACKTOTAL=9"},
         "TRACK=1/4;TRACK=2;TRACKTOTAL=9;",
         {}},
        // Reads as the joined pair does, whose total it repeats: only the repeat goes.
        {{"TRACKNUMBER=3/9", "TRACKTOTAL=9"},
         "TRACK=3/9;TRACKTOTAL=9;",
         {"TRACKNUMBER=3", "TRACKTOTAL=9"}},
        {{"TRACKNUMBER=/9"}, "TRACK=/9;", {}},
        {{"COMMENT=c", "LYRICS=l"}, "COMM:XXX:=c;USLT:XXX:=l;", {}},
        // Fields that look like element names of ours are told apart from them.
        {{"TPE2=x", "track=5", "TXXX:CAT=c", "YEAR=1999", "COMM:eng:=d", "APIC:3:x=p",
          "PICTURE:3:=n"},
         "TXXX:TPE2=x;TXXX:track=5;TXXX:TXXX:CAT=c;TXXX:YEAR=1999;TXXX:COMM:eng:=d;"
         "TXXX:APIC:3:x=p;TXXX:PICTURE:3:=n;",
         {}},
        // What the codec interface cannot carry is read as a write gives it back: a NUL or a
        // character outside a field name's ASCII as '_', a value up to its NUL.
        {{std::string("TI\0TLE=x", 8), "N\xC3\x85ME=v", std::string("TITLE=a\0b", 9)},
         "TI_TLE=x;N__ME=v;TITLE=a;",
         {"TI_TLE=x", "N__ME=v", "TITLE=a"}},
        // Several values, non-Latin text and names of our own stay as they are; an empty value,
        // which the codec interface reads as none, goes.
        {{"ARTIST=Иван", "ARTIST=山田", "MUSICBRAINZ_TRACKID=abc", "Performer=p", "EMPTY="},
         "ARTIST=Иван;ARTIST=山田;MUSICBRAINZ_TRACKID=abc;Performer=p;",
         {"ARTIST=Иван", "ARTIST=山田", "MUSICBRAINZ_TRACKID=abc", "Performer=p"}},
        // A value may hold '=' and newlines; a field without a name is no field.
        {{"TITLE=a=b\nc", "=x", "nothing"}, "TITLE=a=b\nc;", {"TITLE=a=b\nc"}},
    };
    for (const auto& c : cases) {
        const std::vector<TagItem> items = tags::ItemsFromFields(c.fields);
        EXPECT_EQ(Describe(items), c.elements);
        EXPECT_EQ(tags::FieldsFromItems(items), c.written.empty() ? c.fields : c.written)
            << c.elements;
    }
}

TEST(CommentNaming, ElementsOfTheMp3CodecBecomeFields) {
    const std::vector<TagItem> items = {
        {"track", "5", {}},         {"TPOS", "1/2", {}},
        {"TXXX:CATALOG", "c1", {}}, {"COMM:eng:", "hello", {}},
        {"COMM:deu:note", "n", {}}, {"USLT:eng:", "words", {}},
        {"TSOP", "Sorted", {}},     {"Name=with \xC3\xA9", "v", {}},
        {"PRIV", "", {1, 2, 3}},    {"APIC:3:", "image/png", {1}},
        {"GONE", "", {}},
    };
    EXPECT_EQ(tags::FieldsFromItems(items),
              (Fields{"TRACKNUMBER=5", "DISCNUMBER=1/2", "CATALOG=c1", "COMMENT=hello",
                      "COMMENT:note=n", "LYRICS=words", "ARTISTSORT=Sorted", "Name_with __=v"}));
}

TEST(CommentNaming, PicturesTravelAsApicElements) {
    tags::PictureBlock picture;
    picture.pictureType = 3;
    picture.mime = "image/png";
    picture.description = "Front: cover";
    picture.data = {1, 2, 3};
    const TagItem item = tags::ItemFromPicture(picture);
    EXPECT_EQ(item.name, "APIC:3:Front: cover");
    EXPECT_EQ(item.value, "image/png");

    tags::PictureBlock back;
    ASSERT_TRUE(tags::PictureFromItem(item, back));
    EXPECT_EQ(back.pictureType, 3u);
    EXPECT_EQ(back.description, "Front: cover");
    EXPECT_EQ(back.mime, "image/png");
    EXPECT_EQ(back.data, picture.data);

    // A picture without image data, and the largest type a block can hold.
    ASSERT_TRUE(tags::PictureFromItem({"APIC:4294967295:", "image/png", {}}, back));
    EXPECT_EQ(back.pictureType, 4294967295u);
    EXPECT_EQ(back.mime, "image/png");
    EXPECT_TRUE(back.data.empty());

    for (const TagItem& bad :
         {TagItem{"APIC:3:", "", {}}, TagItem{"APIC:x:", "", {1}}, TagItem{"APIC:3", "", {1}},
          TagItem{"APIC:4294967296:", "", {1}}, TagItem{"TITLE", "t", {1}}}) {
        EXPECT_FALSE(tags::PictureFromItem(bad, back)) << bad.name;
    }
}

TEST(CommentNaming, MergeReplacesNamesInAnyCaseAndEmptyValuesRemove) {
    const std::vector<TagItem> existing = {
        {"ARTIST", "a", {}}, {"Mood", "m", {}}, {"APIC:3:", "image/png", {9}}, {"KEYS", "k", {}}};
    const std::vector<TagItem> updates = {
        {"artist", "b", {}},
        {"artist", "c", {}},
        {"MOOD", "", {}},
        {"APIC:3:", "image/jpeg", {}}, // a picture without image data, as the MP3 codec has it
        {"PICTURE:3:", "1x1", {}},     // numbers are nothing without their bytes
        {"KEYS", "k2", {}}};
    EXPECT_EQ(Describe(tags::MergeCommentItems(existing, updates)),
              "artist=b;artist=c;APIC:3:=image/jpeg;KEYS=k2;");
}
