/*
 * Exercises DiskFile on scratch files, with a second thread in the place of the user where an
 * error box may come up. A message box blocks the thread that shows it, so a MessageBoxWatcher
 * must be running before the failing call; it records the box, presses OK and so lets the test go
 * on. The test then calls Stop() and compares the recorded boxes with the path and access it used.
 * Other tests follow the file pointer, the lifetime of the handle and the sharing mode.
 */
#include "system/disk_file.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "system/file_operations.h"

namespace {

struct ShownBox {
    std::string caption;
    std::string text;
    bool informationIcon;
};

// Watches this process's message boxes the way a person would meet them: finds each box by its
// dialog class and caption, reads the text it shows and presses OK. Stop() returns every box seen.
class MessageBoxWatcher {
public:
    MessageBoxWatcher() : stop_(false), thread_([this] { Run(); }) {}
    ~MessageBoxWatcher() { Stop(); }

    // Joins the thread before copying the list, so no box can be added afterwards. The destructor
    // calls this again after a test has done so; the thread is then no longer joinable and the
    // join is skipped.
    std::vector<ShownBox> Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    // Polls for both captions in turn and sleeps 5 ms between rounds, so Stop() may have to wait
    // for the round in progress.
    void Run() {
        while (!stop_) {
            for (const char* caption : {"Disk Read Error", "Disk Write Error"}) {
                HWND box = FindOwnBox(caption);
                if (box != nullptr) {
                    Answer(box, caption);
                }
            }
            Sleep(5);
        }
    }

    // Walks the top-level dialogs with this caption, passing the last one found as the place to go
    // on from. The process check leaves alone the boxes of other test programs running at the same
    // time, and the visibility check passes over a box that is not on the screen.
    static HWND FindOwnBox(const char* caption) {
        for (HWND box = FindWindowExA(nullptr, nullptr, "#32770", caption); box != nullptr;
             box = FindWindowExA(nullptr, box, "#32770", caption)) {
            DWORD process = 0;
            GetWindowThreadProcessId(box, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(box)) {
                return box;
            }
        }
        return nullptr;
    }

    // Records the box before pressing OK: the blocked call returns only after the press, so by the
    // time the test goes on the box is already in the list.
    void Answer(HWND box, const char* caption) {
        char text[1100] = {};
        // The control with id 0xFFFF carries the message text of the box.
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        const bool icon = ShowsInformationIcon(box);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back({caption, text, icon});
        }
        // SendMessageA waits until the box has handled the command. A posted message could leave
        // the box open for the next poll, which would record it twice.
        SendMessageA(box, WM_COMMAND, IDOK, 0);
    }

    // The information icon is the system's shared one, so the box shows that very handle.
    static bool ShowsInformationIcon(HWND box) {
        for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            char kind[32] = {};
            GetClassNameA(child, kind, sizeof kind);
            // The message text is a static control too, but it has no icon to return, so the
            // handle comparison tells the two apart.
            if (lstrcmpiA(kind, "Static") == 0 &&
                reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0)) ==
                    LoadIconA(nullptr, IDI_INFORMATION)) {
                return true;
            }
        }
        return false;
    }

    std::atomic<bool> stop_;
    std::mutex mutex_;
    std::vector<ShownBox> seen_;
    // Declared last because members are built in this order: the thread starts running at once and
    // uses stop_, mutex_ and seen_.
    std::thread thread_;
};

const DWORD readAccess = GENERIC_READ;
const DWORD writeAccess = GENERIC_WRITE;

} // namespace

// The folder in the path does not exist, so the open fails for each access. Read and write
// together count as writing, which the third case holds.
TEST(DiskFile, FailedOpenShowsTheCaptionOfTheAccessAsked) {
    struct Case {
        DWORD access;
        const char* caption;
    };
    const Case cases[] = {{readAccess, "Disk Read Error"},
                          {writeAccess, "Disk Write Error"},
                          {readAccess | writeAccess, "Disk Write Error"}};
    ScratchFolder folder;
    const std::string missing = folder.path() + "missing\\file.bin";
    for (const Case& c : cases) {
        MessageBoxWatcher watcher;
        // The last two arguments turn on error boxes and sharing with other handles. The
        // constructor returns only after the watcher has answered the box.
        DiskFile file(missing.c_str(), c.access, OPEN_EXISTING, true, true);
        const std::vector<ShownBox> shown = watcher.Stop();
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Handle(), nullptr);
        ASSERT_EQ(shown.size(), 1u) << c.caption;
        EXPECT_EQ(shown[0].caption, c.caption);
        EXPECT_EQ(shown[0].text, "Unable to open '" + missing + "'");
        EXPECT_TRUE(shown[0].informationIcon);
    }
}

// Calls the members on a file that failed to open: they must report failure or do nothing, and
// must not show a second box or create the file.
TEST(DiskFile, UnopenedFileDoesNothingAndShowsNothingMore) {
    ScratchFolder folder;
    const std::string missing = folder.path() + "missing.bin";
    MessageBoxWatcher watcher;
    DiskFile file(missing.c_str(), readAccess | writeAccess, OPEN_EXISTING, true, false);
    char buffer[8];
    bool failed = false;
    EXPECT_EQ(file.Read(buffer, sizeof buffer, DiskFile::atStart, &failed), 0u);
    EXPECT_TRUE(failed);
    EXPECT_EQ(file.Read(buffer, sizeof buffer, DiskFile::atStart, nullptr), 0u);
    EXPECT_FALSE(file.Write("abc", 3, DiskFile::atEnd));
    failed = true;
    EXPECT_EQ(file.Size(&failed), 0);
    EXPECT_TRUE(failed) << "left untouched";
    EXPECT_EQ(file.Checksum(), 0u);
    // The old text "xyz" makes it visible that a failed read still leaves an empty, terminated
    // string.
    char line[4] = "xyz";
    EXPECT_FALSE(file.ReadLine(line, 4));
    EXPECT_STREQ(line, "");
    wchar_t wide[4] = L"xyz";
    EXPECT_FALSE(file.ReadWideLine(wide, 4));
    EXPECT_EQ(std::wstring(wide), L"");
    FILETIME written;
    EXPECT_FALSE(file.GetTimes(nullptr, nullptr, &written));
    file.ShiftTail(0, 4);
    file.Truncate(0);
    file.Seek(0, FILE_BEGIN);
    file.Close();
    const std::vector<ShownBox> shown = watcher.Stop();
    ASSERT_EQ(shown.size(), 1u) << "only the failed open is shown";
    EXPECT_EQ(shown[0].caption, "Disk Write Error");
    EXPECT_EQ(GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(DiskFile, NothingIsShownWithoutShowErrors) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("data", "0123456789");
    MessageBoxWatcher watcher;
    DiskFile missing((folder.path() + "missing").c_str(), readAccess, OPEN_EXISTING, false, true);
    EXPECT_FALSE(missing.IsOpen());
    // This handle stays open while readOnly opens the same file below, which works because both
    // are opened with sharing.
    DiskFile writeOnly(path.c_str(), writeAccess, OPEN_EXISTING, false, true);
    char buffer[4];
    bool failed = false;
    EXPECT_EQ(writeOnly.Read(buffer, 4, DiskFile::atStart, &failed), 0u);
    EXPECT_TRUE(failed);
    DiskFile readOnly(path.c_str(), readAccess, OPEN_EXISTING, false, true);
    EXPECT_FALSE(readOnly.Write("ab", 2, DiskFile::atStart));
    EXPECT_TRUE(watcher.Stop().empty());
}

TEST(DiskFile, ReadAndWriteFailuresAreShownWithThePath) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("data", "0123456789");
    MessageBoxWatcher watcher;
    {
        // A handle without read access makes ReadFile fail with something other than the end.
        DiskFile writeOnly(path.c_str(), writeAccess, OPEN_EXISTING, true, true);
        char buffer[4];
        bool failed = false;
        EXPECT_EQ(writeOnly.Read(buffer, 4, DiskFile::atStart, &failed), 0u);
        EXPECT_TRUE(failed);
        DiskFile readOnly(path.c_str(), readAccess, OPEN_EXISTING, true, true);
        EXPECT_FALSE(readOnly.Write("ab", 2, DiskFile::atStart));
    }
    // The boxes come in the order of the failures, because the failed read does not return until
    // its box is answered; the write starts after that.
    const std::vector<ShownBox> shown = watcher.Stop();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Disk Read Error");
    EXPECT_EQ(shown[0].text, "Unable to read from '" + path + "'");
    EXPECT_EQ(shown[1].caption, "Disk Write Error");
    EXPECT_EQ(shown[1].text, "Unable to write to '" + path + "'");
    EXPECT_EQ(ReadWholeFile(path), "0123456789");
}

TEST(DiskFile, ReadingToTheEndIsNoError) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("ten", "0123456789");
    MessageBoxWatcher watcher;
    DiskFile file(path.c_str(), readAccess, OPEN_EXISTING, true, true);
    ASSERT_TRUE(file.IsOpen());
    char buffer[100];
    bool failed = true;
    // Asking for 100 bytes of a ten-byte file gives a count of 10 without failure, so a short
    // count is how the caller learns of the end.
    EXPECT_EQ(file.Read(buffer, 100, DiskFile::atStart, &failed), 10u);
    EXPECT_FALSE(failed);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    failed = true;
    EXPECT_EQ(file.Read(buffer, 4, DiskFile::atEnd, &failed), 0u);
    EXPECT_FALSE(failed);
    // Any other code reads on from where the pointer stands.
    EXPECT_EQ(file.Read(buffer, 4, DiskFile::atStart, &failed), 4u);
    EXPECT_EQ(file.Read(buffer, 4, DiskFile::atCurrent, &failed), 4u);
    EXPECT_EQ(std::string(buffer, 4), "4567");
    // The two reads before this leave the pointer at 8, so two bytes remain. Had 7 been taken as
    // an offset, the result would be the three bytes "789".
    EXPECT_EQ(file.Read(buffer, 4, 7, &failed), 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_FALSE(failed);
    EXPECT_TRUE(watcher.Stop().empty());
}

TEST(DiskFile, WritePositions) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("data", "0123456789");
    DiskFile file(path.c_str(), readAccess | writeAccess, OPEN_EXISTING, true, false);
    ASSERT_TRUE(file.IsOpen());
    // "END" goes to offsets 10 to 12, "ab" to 0 and 1, and "cd" follows at 2 because the pointer
    // stands where the last write stopped.
    EXPECT_TRUE(file.Write("END", 3, DiskFile::atEnd));
    EXPECT_TRUE(file.Write("ab", 2, DiskFile::atStart));
    EXPECT_TRUE(file.Write("cd", 2, DiskFile::atCurrent));
    file.Close();
    EXPECT_EQ(ReadWholeFile(path), "abcd456789END");
}

TEST(DiskFile, SeekMovesFromEachOrigin) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("data", "0123456789");
    DiskFile file(path.c_str(), readAccess, OPEN_EXISTING, false, true);
    char c = 0;
    // A one-byte read also moves the pointer by one: 3 becomes 4, plus 2 gives 6, and after that
    // read it is 7. One before the end is 9, and the read there leaves it at 10, from which the
    // last step back by 3 reaches 7.
    file.Seek(3, FILE_BEGIN);
    file.Read(&c, 1, DiskFile::atCurrent, nullptr);
    EXPECT_EQ(c, '3');
    file.Seek(2, FILE_CURRENT);
    file.Read(&c, 1, DiskFile::atCurrent, nullptr);
    EXPECT_EQ(c, '6');
    file.Seek(-1, FILE_END);
    file.Read(&c, 1, DiskFile::atCurrent, nullptr);
    EXPECT_EQ(c, '9');
    file.Seek(-20, FILE_CURRENT); // before the start: the pointer stays
    file.Seek(-3, FILE_CURRENT);
    file.Read(&c, 1, DiskFile::atCurrent, nullptr);
    EXPECT_EQ(c, '7');
}

TEST(DiskFile, SeekLeavesFilesOfTwoGiBWhereTheyAre) {
    ScratchFolder folder;
    const std::string path = folder.path() + "two_gib";
    {
        DiskFile file(path.c_str(), readAccess | writeAccess, CREATE_ALWAYS, false, false);
        // Setting the end at 2^31 gives the file its size without writing two GiB of data. The
        // constant must be 64 bits wide, as 1 << 31 does not fit a signed int.
        ASSERT_TRUE(MoveFilePointer(file.Handle(), 1ll << 31, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file.Handle()));
    }
    DiskFile file(path.c_str(), readAccess, OPEN_EXISTING, false, true);
    ASSERT_TRUE(MoveFilePointer(file.Handle(), 5, FILE_BEGIN));
    // The target, 2^31 - 10, would itself fit 32 bits; the seek is refused because of the size of
    // the file, and the pointer stays at 5.
    file.Seek(-10, FILE_END);
    LARGE_INTEGER zero = {}, now = {};
    ASSERT_TRUE(SetFilePointerEx(file.Handle(), zero, &now, FILE_CURRENT));
    EXPECT_EQ(now.QuadPart, 5);
}

TEST(DiskFile, OwnsItsHandleUntilCloseOrDestruction) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("data", "x");
    // An open that shares nothing fails while another handle with read or write access is open, so
    // success here means that DiskFile has let go of the file.
    auto canOpenExclusively = [&] {
        HANDLE other = CreateFileA(path.c_str(), readAccess, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (other == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(other);
        return true;
    };
    {
        DiskFile file(path.c_str(), readAccess, OPEN_EXISTING, false, true);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_NE(file.Handle(), nullptr);
        EXPECT_FALSE(canOpenExclusively());
    }
    EXPECT_TRUE(canOpenExclusively()) << "destruction closes the file";
    DiskFile file(path.c_str(), readAccess, OPEN_EXISTING, false, true);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Handle(), nullptr);
    EXPECT_TRUE(canOpenExclusively());
    // A second Close() must find nothing left to close and keep the handle null.
    file.Close();
    EXPECT_EQ(file.Handle(), nullptr);
}

TEST(DiskFile, SharingFollowsTheFlag) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("data", "x");
    // Sharing is checked both ways: this open must also allow the writing that the holder asked
    // for, or it would fail even against a shared file.
    auto canOpenShared = [&] {
        HANDLE other = CreateFileA(path.c_str(), readAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        if (other == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(other);
        return true;
    };
    {
        DiskFile shared(path.c_str(), readAccess | writeAccess, OPEN_EXISTING, false, true);
        EXPECT_TRUE(canOpenShared());
    }
    DiskFile exclusive(path.c_str(), readAccess, OPEN_EXISTING, false, false);
    EXPECT_FALSE(canOpenShared());
}

TEST(DiskFile, MembersWorkOnTheOpenFile) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("data", "one\r\ntwo\r\n0123456789");
    DiskFile file(path.c_str(), readAccess | writeAccess, OPEN_EXISTING, false, true);
    ASSERT_TRUE(file.IsOpen());
    bool failed = true;
    EXPECT_EQ(file.Size(&failed), 20);
    EXPECT_FALSE(failed);
    EXPECT_EQ(file.Checksum(), FileChecksum(path.c_str()));
    // The line reads need the pointer at the start, wherever the checksum has left it.
    file.Seek(0, FILE_BEGIN);
    char line[8];
    EXPECT_TRUE(file.ReadLine(line, 8));
    EXPECT_STREQ(line, "one");
    EXPECT_TRUE(file.ReadLine(line, 8));
    EXPECT_STREQ(line, "two");
    // The ten digits move from offset 10 to 8, over the second line break, and the file shrinks
    // from 20 to 18 bytes. The cut to 14 then leaves "one", its break, "two" and six digits.
    file.ShiftTail(10, -2);
    file.Truncate(14);
    FILETIME written = {};
    EXPECT_TRUE(file.GetTimes(nullptr, nullptr, &written));
    EXPECT_NE(written.dwHighDateTime, 0u);
    file.Close();
    EXPECT_EQ(ReadWholeFile(path), "one\r\ntwo012345");

    const std::wstring wide = L"w\x263A\r\n";
    // Four units of two bytes each, the line break included, make the 8 bytes written.
    folder.WriteFile("wide", std::string(reinterpret_cast<const char*>(wide.data()), 8));
    DiskFile wideFile((folder.path() + "wide").c_str(), readAccess, OPEN_EXISTING, false, true);
    wchar_t out[8];
    EXPECT_TRUE(wideFile.ReadWideLine(out, 8));
    EXPECT_EQ(std::wstring(out), L"w\x263A");
}
