/*
 * Formats messages of growing length into a channel of fixed size and checks which part of the
 * path gives way. Formatted() does the call and checks the terminator and the zero fill, so the
 * tests look only at the text. One test makes the folder too long, the other the file name.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "system/error_channel.h"

namespace {

const char* const keptFormat = "Error: The tags of '%s' could not be written back; %s.";
const char* const keptState =
    "its old tags are kept beside it and will be restored by the next update";

// The buffer starts full of 'X', so a byte that the formatter leaves unwritten shows up in the
// check for zeros; strnlen keeps within the buffer if the terminator is missing.
std::string Formatted(const char* format, const std::string& path, const char* state) {
    char message[errorChannelSize];
    std::memset(message, 'X', sizeof message);
    FormatFileMessage(message, format, path.c_str(), state);
    const std::size_t length = strnlen(message, sizeof message);
    EXPECT_LT(length, sizeof message);
    EXPECT_EQ(std::string(sizeof message - length, '\0'),
              std::string(message + length, message + sizeof message))
        << "zero after the text";
    return std::string(message, length);
}

} // namespace

// Paths of every length up to the limit and past it: the message fits the channel, with the
// start of the path, "...", the whole file name and the whole reason.
TEST(ErrorChannel, OverlongPathIsShortenedInTheMiddleKeepingNameAndReason) {
    const std::string name = "04 - A song with a rather long title of its own.flac";
    const std::string folder = "C:\\Music\\";
    // The shortest path, 70, still leaves 70 - 9 - 52 - 1 = 8 filler letters, so the unsigned
    // subtraction below does not wrap.
    for (std::size_t length = 70; length <= 400; length += 7) {
        const std::string path =
            folder + std::string(length - folder.size() - name.size() - 1, 'f') + "\\" + name;
        const std::string message = Formatted(keptFormat, path, keptState);
        std::string whole =
            "Error: The tags of '" + path + "' could not be written back; " + keptState + ".";
        if (whole.size() < errorChannelSize) {
            EXPECT_EQ(whole, message);
            continue;
        }
        EXPECT_EQ(errorChannelSize - 1, message.size()) << length;
        EXPECT_EQ(0u, message.find("Error: The tags of 'C:\\Music\\fff")) << message;
        const std::string end = "...\\" + name + "' could not be written back; " + keptState + ".";
        // Finding the ending at size minus its length means that nothing follows it.
        EXPECT_EQ(message.size() - end.size(), message.rfind(end)) << message;
    }
}

// A file name longer than the room left keeps its start and its end (the extension).
TEST(ErrorChannel, FileNameTooLongForTheRoomLosesItsOwnMiddle) {
    const std::string path = "C:\\" + std::string(200, 'n') + "-end.flac";
    const std::string message = Formatted(keptFormat, path, keptState);
    EXPECT_EQ(errorChannelSize - 1, message.size());
    // The name follows the quote directly: the folder "C:\" is given up before the name is
    // shortened.
    EXPECT_EQ(0u, message.find("Error: The tags of 'nnn")) << message;
    EXPECT_NE(std::string::npos, message.find("n...n")) << message;
    EXPECT_NE(std::string::npos, message.find("-end.flac' could not be written back; ")) << message;
}
