// The configuration page in real windows: the plug-in loaded into this process as the host loads
// it, its page placed in a window of the test's own, the host's real settings value watched.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "codec/codec_interface.h"
#include "codec/plugin_interface.h"
#include "support/child_process.h"
#include "support/saved_tag_mode.h"
#include "support/scratch.h"
#include "support/scratch_install.h"
#include "system/owned_handle.h"
#include "test_paths.h"

namespace {
// Checks a dialog page three ways: by parsing the resource bytes of the DLL, by driving the page
// inside a hidden window of this process, and by clicking in the window of a separately started
// host program. The stored tag mode is the state these tests share with the plug-in: it is set
// before the DLL is loaded, because loading is when it is read, and read back after clicks. The
// fixture owns the DLL and the parent window, and takes the window down first. One test starts a
// copy of this program as a child and does its real work there.
const char* const pluginPath = SWX_STAGE_DIR "\\Compression\\swxtag.dll";
const WORD ukEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK);
// The ids that tie the template to the page's code: the template test compares them with the bytes
// in the DLL, and the click tests address the buttons by them.
const int updateButton = 1004;
const int removeButton = 1005;
// Set in the copy of this program that runs inside a scratch install tree.
const char* const installedCopyVariable = "SWX_CONFIG_PAGE_INSTALLED_COPY";

// Reads the template as the DLL stores it, with no help from the dialog manager. A name-or-ordinal
// field comes back as "" when absent, "#n" for an ordinal, else as its text.
struct TemplateReader {
    // Borrowed, not owned: the module that holds the resource must stay loaded while the reader is
    // in use.
    const BYTE* base;
    DWORD size;
    // Offset from base. It can pass size, since AlignToDword and the skip over creation data don't
    // check it; the next Take notices.
    DWORD at;
    // Once set it stays set, so a caller may read a run of fields and check once at the end.
    bool failed;

    // Copies with memcpy because a field need not lie at an address aligned for its type. A read
    // past the end gives zero and moves to the end, so later reads fail too and text loops see
    // their terminator.
    template <typename T> T Take() {
        T value{};
        if (at + sizeof value > size) {
            failed = true;
            at = size;
            return value;
        }
        std::memcpy(&value, base + at, sizeof value);
        at += sizeof value;
        return value;
    }
    // Reads 16-bit units up to and including the zero. Anything beyond ASCII becomes '?', which is
    // enough to make a comparison with plain text fail.
    std::string Text() {
        std::string text;
        for (WORD c = Take<WORD>(); c != 0 && !failed; c = Take<WORD>()) {
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return text;
    }
    // The first word decides: 0 means absent, 0xFFFF means that an ordinal follows, anything else
    // is already the first letter. The words FFFF 0080 come back as "#128". A failed read gives 0
    // and so ends as absent.
    std::string NameOrOrdinal() {
        const WORD first = Take<WORD>();
        if (first == 0) {
            return "";
        }
        if (first == 0xFFFF) {
            return "#" + std::to_string(Take<WORD>());
        }
        // Steps back over the letter just taken so that Text reads the string from its start.
        at -= sizeof first;
        return Text();
    }
    // Rounds up to a multiple of four counted from base: 61 becomes 64, and 64 stays 64.
    void AlignToDword() { at = (at + 3) & ~3u; }
};

// One control as stored. Position and size are in dialog units, not pixels, and windowClass and
// text use the notation of NameOrOrdinal.
struct ItemTemplate {
    DWORD style;
    DWORD extendedStyle;
    short x, y, cx, cy;
    WORD id;
    std::string windowClass;
    std::string text;
    WORD creationDataSize;
};

struct PageTemplate {
    DWORD style;
    DWORD extendedStyle;
    // The count the header claims; items holds what was really read, which is less if the data
    // ends early.
    WORD itemCount;
    short x, y, cx, cy;
    std::string menu;
    std::string windowClass;
    std::string caption;
    WORD pointSize;
    std::string face;
    std::vector<ItemTemplate> items;
    DWORD unreadBytes;
    bool truncated;
};

// The order of the reads is the layout of the resource, as each one moves the reader on; moving or
// dropping one shifts everything after it. Strings are copied, so the result outlives the bytes.
PageTemplate ReadPageTemplate(const BYTE* bytes, DWORD size) {
    TemplateReader in = {bytes, size, 0, false};
    PageTemplate page = {};
    page.style = in.Take<DWORD>();
    page.extendedStyle = in.Take<DWORD>();
    page.itemCount = in.Take<WORD>();
    page.x = in.Take<short>();
    page.y = in.Take<short>();
    page.cx = in.Take<short>();
    page.cy = in.Take<short>();
    page.menu = in.NameOrOrdinal();
    page.windowClass = in.NameOrOrdinal();
    page.caption = in.Text();
    // The font fields are present only with this style bit. Reading them without it would swallow
    // the start of the first control.
    if (page.style & DS_SETFONT) {
        page.pointSize = in.Take<WORD>();
        page.face = in.Text();
    }
    // Stopping at the first failure keeps a wrong count from adding thousands of zero-filled
    // items.
    for (WORD k = 0; k < page.itemCount && !in.failed; ++k) {
        // Controls start on four-byte boundaries, while the strings and words before them may end
        // on any two-byte one.
        in.AlignToDword();
        ItemTemplate item = {};
        item.style = in.Take<DWORD>();
        item.extendedStyle = in.Take<DWORD>();
        item.x = in.Take<short>();
        item.y = in.Take<short>();
        item.cx = in.Take<short>();
        item.cy = in.Take<short>();
        item.id = in.Take<WORD>();
        item.windowClass = in.NameOrOrdinal();
        item.text = in.NameOrOrdinal();
        item.creationDataSize = in.Take<WORD>();
        // The creation data is skipped unread. If its size runs past the end, the next Take fails
        // or, after the last control, the final check below catches it.
        in.at += item.creationDataSize;
        page.items.push_back(item);
    }
    // The second condition matters when the last control's creation data overruns: no Take follows
    // it, so failed is still false.
    page.truncated = in.failed || in.at > size;
    page.unreadBytes = in.at < size ? size - in.at : 0;
    return page;
}

// The vector travels through the enumeration as an integer. Returning TRUE keeps the enumeration
// going, so a second language would be collected and fail the comparison.
BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR found) {
    reinterpret_cast<std::vector<WORD>*>(found)->push_back(language);
    return TRUE;
}

TEST(ConfigPageTemplate, BuiltDllHoldsTheTemplateOfTheTables) {
    // Mapped as data, the DLL's code is not run; the resource functions need no more than that.
    LoadedLibrary file(LoadLibraryExA(pluginPath, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(file.IsValid());
    std::vector<WORD> languages;
    EnumResourceLanguagesA(file.Get(), RT_DIALOG, MAKEINTRESOURCEA(101), CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    // Exactly one language: another one could be picked by the dialog manager in place of the
    // template checked here.
    EXPECT_EQ(std::vector<WORD>{ukEnglish}, languages);
    HRSRC found = FindResourceExA(file.Get(), RT_DIALOG, MAKEINTRESOURCEA(101), ukEnglish);
    ASSERT_NE(nullptr, found);
    // The pointer leads into the mapped module, so file has to stay open until the template has
    // been read.
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(file.Get(), found)));
    ASSERT_NE(nullptr, bytes);
    const PageTemplate page = ReadPageTemplate(bytes, SizeofResource(file.Get(), found));

    ASSERT_FALSE(page.truncated);
    EXPECT_LT(page.unreadBytes, 4u) << "nothing but padding after the last control";
    // WS_CHILD (0x40000000), WS_VISIBLE (0x10000000) and DS_SETFONT (0x40), with no caption or
    // border.
    EXPECT_EQ(0x50000040u, page.style);
    EXPECT_EQ(0u, page.extendedStyle);
    EXPECT_EQ((std::vector<short>{0, 0, 222, 39}),
              (std::vector<short>{page.x, page.y, page.cx, page.cy}));
    EXPECT_EQ("", page.menu);
    EXPECT_EQ("", page.windowClass);
    EXPECT_EQ("", page.caption);
    EXPECT_EQ(8, page.pointSize);
    EXPECT_EQ("MS Sans Serif", page.face);

    // What the page's code and the user rely on; where each control stands is the template's
    // business, as long as every one lies inside the page and none covers another.
    const struct {
        WORD id;
        // Predefined classes are stored as ordinals: 0x80, read as "#128", is the button and 0x82,
        // read as "#130", the static text.
        const char* windowClass;
        DWORD style;
        const char* text;
    } expected[] = {
        {updateButton, "#128", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, "Update ID Tags"},
        {removeButton, "#128", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, "Remove All ID Tags"},
        {0xFFFF, "#130", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT,
         "Read, store, remove and rewrite tags (based upon tag version"},
        {0xFFFF, "#130", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, "in SWX Configuration)"},
    };
    // Both counts must hold before the loop, which uses the index of a control to pick its row in
    // expected.
    ASSERT_EQ(4, page.itemCount);
    ASSERT_EQ(4u, page.items.size());
    for (std::size_t k = 0; k < page.items.size(); ++k) {
        const ItemTemplate& item = page.items[k];
        const auto& want = expected[k];
        SCOPED_TRACE("control " + std::to_string(k + 1));
        EXPECT_EQ(want.id, item.id);
        EXPECT_EQ(want.windowClass, item.windowClass);
        EXPECT_EQ(want.style, item.style);
        EXPECT_EQ(0u, item.extendedStyle);
        EXPECT_EQ(want.text, item.text);
        EXPECT_EQ(0, item.creationDataSize);
        EXPECT_TRUE(item.x >= 0 && item.y >= 0 && item.cx > 0 && item.cy > 0 &&
                    item.x + item.cx <= page.cx && item.y + item.cy <= page.cy)
            << "outside the page";
        // Looking back at earlier controls tests each pair once. Two controls that share an edge
        // count as apart: one at x 10 with width 5 ends at 15, where the next may start.
        for (std::size_t j = 0; j < k; ++j) {
            const ItemTemplate& other = page.items[j];
            const bool apart = item.x >= other.x + other.cx || other.x >= item.x + item.cx ||
                               item.y >= other.y + other.cy || other.y >= item.y + item.cy;
            EXPECT_TRUE(apart) << "covers control " << j + 1;
        }
    }
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// A captioned top-level window standing in for the host's, so its client area and its frame
// differ. It stays hidden: without a window manager, Wine waits two seconds for every shown
// window that goes away.
OwnedWindow OpenHostWindow() {
    // The static makes registration happen on the first call only; a second attempt under the same
    // name would fail. Later windows reuse the atom.
    static const ATOM windowClass = [] {
        WNDCLASSA description = {};
        description.lpfnWndProc = HostWindowProc;
        description.hInstance = GetModuleHandleA(nullptr);
        description.lpszClassName = "SwxConfigPageTestHost";
        return RegisterClassA(&description);
    }();
    return OwnedWindow(CreateWindowExA(0, MAKEINTATOM(windowClass), "config page test",
                                       WS_OVERLAPPEDWINDOW, 60, 50, 480, 240, nullptr, nullptr,
                                       GetModuleHandleA(nullptr), nullptr));
}

// Direct children only, from the top of the z-order down; grandchildren such as the page's buttons
// are not included.
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

// A missing control answers 0 and so counts as unchecked, which is why the tests check both
// buttons and not just one.
bool Checked(HWND page, int button) {
    return SendDlgItemMessageA(page, button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The odd value stands for "nothing could be read". No test stores it, so a failed read can't pass
// for an expected mode.
uint32_t StoredMode() {
    uint32_t mode = 0xDEADBEEF;
    return SavedTagMode::Get(mode) ? mode : 0xDEADBEEF;
}

// The plug-in loaded after the stored mode was set, as the host loads it at start-up.
class ConfigPage : public testing::Test {
protected:
    // Set the stored mode before calling this; a later change is not seen by the loaded plug-in.
    // It returns void because the fatal ASSERT macros need that, and ShowPage, which returns a
    // handle, uses EXPECT instead.
    void LoadPlugin(const char* path = pluginPath) {
        plugin_.Reset(LoadLibraryA(path));
        ASSERT_TRUE(plugin_.IsValid()) << path;
        // Points into the DLL, so it may be called only between a LoadPlugin and the following
        // Unload.
        show_ = LookUpEntryPoint<ShowConfigBitProc>(plugin_.Get(), "ShowConfigBit");
        ASSERT_NE(nullptr, show_);
    }

    // Shows a page in a fresh host window and returns it.
    HWND ShowPage() {
        host_ = OpenHostWindow();
        EXPECT_TRUE(host_.IsValid());
        EXPECT_NE(0, show_(host_.Get()));
        const std::vector<HWND> children = Children(host_.Get());
        // The host window is new and has no children of its own, so a single child must be the
        // page.
        EXPECT_EQ(1u, children.size());
        return children.empty() ? nullptr : children[0];
    }

    // The host window goes before the plug-in whose page lives in it.
    void Unload() {
        host_.Reset();
        plugin_.Reset();
    }

    // Runs also when an ASSERT has ended a test early, so the order of teardown is the same on
    // every path.
    ~ConfigPage() override { Unload(); }

    // Declared first, so it is constructed before a plug-in can be loaded and destroyed after the
    // plug-in has gone.
    SavedTagMode saved_;
    LoadedLibrary plugin_;
    ShowConfigBitProc show_ = nullptr;
    OwnedWindow host_;
};

TEST_F(ConfigPage, PageIsPlacedAt20_37OfTheParentsClientArea) {
    LoadPlugin();
    HWND page = ShowPage();
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(host_.Get(), GetParent(page));
    EXPECT_EQ(WS_CHILD | WS_VISIBLE, GetWindowLongA(page, GWL_STYLE) & (WS_CHILD | WS_VISIBLE));

    RECT frame;
    // Window rectangles are in screen coordinates, so the corner has to be converted before it can
    // be compared with a place in the client area.
    GetWindowRect(page, &frame);
    POINT corner = {frame.left, frame.top};
    ScreenToClient(host_.Get(), &corner);
    EXPECT_EQ(20, corner.x);
    EXPECT_EQ(37, corner.y);
    RECT hostFrame;
    GetWindowRect(host_.Get(), &hostFrame);
    EXPECT_NE(hostFrame.top + 37, frame.top) << "measured from the client area, not the frame";

    // The template's own size, in pixels of the page's font, is kept.
    RECT units = {0, 0, 222, 39};
    // Converts dialog units with the page's own font, so the expected size holds whatever font the
    // machine really supplies. As left and top are 0, right and bottom are the width and height.
    ASSERT_TRUE(MapDialogRect(page, &units));
    EXPECT_EQ(units.right, frame.right - frame.left);
    EXPECT_EQ(units.bottom, frame.bottom - frame.top);

    // RemoveConfigBit leaves the page to the host; it goes with the host's window.
    LookUpEntryPoint<RemoveConfigBitProc>(plugin_.Get(), "RemoveConfigBit")();
    EXPECT_TRUE(IsWindow(page));
    // Destroying a window destroys its children, so the page has to go here while the plug-in is
    // still loaded.
    host_.Reset();
    EXPECT_FALSE(IsWindow(page));
}

TEST_F(ConfigPage, InitialSelectionFollowsTheStoredMode) {
    // Nothing stored counts as 0, the update choice, and 2 selects removal just as 1 does.
    const struct {
        bool stored;
        uint32_t mode;
        bool remove;
    } cases[] = {{false, 0, false}, {true, 0, false}, {true, 1, true}, {true, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? "stored " + std::to_string(c.mode) : "nothing stored");
        if (c.stored) {
            SavedTagMode::Set(c.mode);
        } else {
            SavedTagMode::Clear();
        }
        // The mode is read when the plug-in is loaded; each case loads it afresh.
        ASSERT_EQ(nullptr, GetModuleHandleA(pluginPath));
        LoadPlugin();
        HWND page = ShowPage();
        ASSERT_NE(nullptr, page);
        EXPECT_EQ(!c.remove, Checked(page, updateButton));
        EXPECT_EQ(c.remove, Checked(page, removeButton));
        // Without this the DLL would stay loaded into the next round and keep the mode of this
        // one.
        Unload();
    }
}

TEST_F(ConfigPage, EachClickStoresTheModeAtOnce) {
    // Starting from 2 shows that a click stores the value of the button: "Remove" is already
    // checked, yet clicking it must turn the stored value into 1.
    SavedTagMode::Set(2);
    LoadPlugin();
    HWND page = ShowPage();
    ASSERT_NE(nullptr, page);
    ASSERT_TRUE(Checked(page, removeButton));
    // The first and third clicks hit a button that is already checked; they must write all the
    // same.
    const struct {
        int button;
        uint32_t stored;
    } clicks[] = {{removeButton, 1}, {updateButton, 0}, {updateButton, 0}, {removeButton, 1}};
    for (const auto& click : clicks) {
        SCOPED_TRACE("click on " + std::to_string(click.button));
        // A value no click can give, so the test sees that this click wrote.
        SavedTagMode::Set(7);
        // A sent message returns after the page has handled the click, so the stored value can be
        // read on the next line without waiting.
        SendDlgItemMessageA(page, click.button, BM_CLICK, 0, 0);
        EXPECT_EQ(click.stored, StoredMode());
        EXPECT_EQ(click.button == updateButton, Checked(page, updateButton));
        EXPECT_EQ(click.button == removeButton, Checked(page, removeButton));
    }
    // The mode lives in memory too: a second page shows it though the stored value says otherwise.
    SavedTagMode::Set(0);
    // Takes the first window out of host_ so that ShowPage can fill it again with both pages
    // alive. As a local it is destroyed when the test body ends, before the fixture unloads the
    // plug-in.
    const OwnedWindow firstHost(host_.Release());
    HWND second = ShowPage();
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(Checked(second, removeButton));
}

TEST_F(ConfigPage, CommandsAreJudgedByTheControlIdAndTheRemoveButtonAlone) {
    SavedTagMode::Set(2);
    LoadPlugin();
    HWND page = ShowPage();
    ASSERT_NE(nullptr, page);
    // The procedure is the plug-in's own; called directly, its answer is seen as it is given.
    const auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(page, DWLP_DLGPROC));
    ASSERT_NE(nullptr, proc);
    HMODULE owner = nullptr;
    // Finds the module that contains the address, to prove that proc is code of the plug-in before
    // it is called. The reference count is left alone, so there is nothing to release.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<const char*>(proc), &owner);
    ASSERT_EQ(plugin_.Get(), owner);

    // A handled command writes 0 or 1 here, so finding 2 afterwards means that nothing was
    // written.
    const uint32_t unchanged = 2;
    // The low word of wParam is the control id, the high word the notification. Every WM_COMMAND
    // is answered with 1, even one that changes nothing; the timer message gets 0.
    const struct {
        const char* what;
        UINT message;
        WPARAM wParam;
        INT_PTR answer;
        uint32_t stored;
    } cases[] = {
        {"another control", WM_COMMAND, MAKEWPARAM(1003, BN_CLICKED), 1, unchanged},
        {"a static text", WM_COMMAND, MAKEWPARAM(0xFFFF, 0), 1, unchanged},
        {"a menu command", WM_COMMAND, MAKEWPARAM(updateButton + 100, 0), 1, unchanged},
        {"no command", WM_TIMER, 1, 0, unchanged},
        // Either button's id with "Remove All ID Tags" checked, whatever the notification.
        {"update id", WM_COMMAND, MAKEWPARAM(updateButton, BN_DOUBLECLICKED), 1, 1},
        {"remove id", WM_COMMAND, MAKEWPARAM(removeButton, BN_SETFOCUS), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SavedTagMode::Set(2);
        EXPECT_EQ(c.answer, proc(page, c.message, c.wParam, 0));
        EXPECT_EQ(c.stored, StoredMode());
        // The direct call moves no check mark. That is why the update button's id stores 1 as
        // well: "Remove" is still the checked one.
        EXPECT_FALSE(Checked(page, updateButton));
        EXPECT_TRUE(Checked(page, removeButton));
    }
}

// A copy of the plug-in whose resources lack the template: the same code in a module without it.
// Wine's resource updater keeps a resource it is asked to delete, so the copy starts with no
// resources and gets the version record back.
std::string CopyWithoutTemplate(const ScratchFolder& scratch) {
    const std::string copy = scratch.path() + "swxtag.dll";
    // Each failure is reported as an empty path, which the caller asserts against.
    if (!CopyFileA(pluginPath, copy.c_str(), FALSE)) {
        return "";
    }
    // Must stay loaded until the update has been given the version bytes, which are read straight
    // out of this mapping.
    LoadedLibrary original(LoadLibraryExA(pluginPath, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    HRSRC version = FindResourceExA(original.Get(), RT_VERSION, MAKEINTRESOURCEA(1), ukEnglish);
    if (version == nullptr) {
        return "";
    }
    HANDLE update = BeginUpdateResourceA(copy.c_str(), TRUE);
    if (update == nullptr) {
        return "";
    }
    const bool added = UpdateResourceA(update, RT_VERSION, MAKEINTRESOURCEA(1), ukEnglish,
                                       LockResource(LoadResource(original.Get(), version)),
                                       SizeofResource(original.Get(), version)) != 0;
    // The second argument discards the changes, so a failed addition leaves no half-made update.
    // The call stands first in the condition because the update handle must be closed in either
    // case.
    return EndUpdateResourceA(update, !added) && added ? copy : "";
}

TEST_F(ConfigPage, NoTemplateMeansNoPage) {
    const ScratchFolder scratch;
    const std::string copy = CopyWithoutTemplate(scratch);
    ASSERT_FALSE(copy.empty());
    LoadPlugin(copy.c_str());
    // Confirms the setup: the template is gone but the other resource is there, so a refusal to
    // show a page comes from the missing template.
    ASSERT_EQ(nullptr, FindResourceA(plugin_.Get(), MAKEINTRESOURCEA(101), RT_DIALOG));
    ASSERT_NE(nullptr, FindResourceA(plugin_.Get(), MAKEINTRESOURCEA(1), RT_VERSION))
        << "the copy keeps its other resources";
    host_ = OpenHostWindow();
    EXPECT_EQ(0, show_(host_.Get()));
    EXPECT_TRUE(Children(host_.Get()).empty());
    // The copy lies in the scratch folder, a local that is destroyed before the fixture. Windows
    // won't delete the file of a loaded DLL, so it is unloaded here and not left to the
    // destructor.
    Unload();
}

TEST_F(ConfigPage, NoPageWithoutAUsableParent) {
    LoadPlugin();
    OwnedWindow gone = OpenHostWindow();
    // Keeps the bare handle value beyond the life of its window, to test a parent that is not null
    // but no longer exists.
    const HWND stale = gone.Get();
    gone.Reset();
    for (HWND parent : {static_cast<HWND>(nullptr), stale}) {
        EXPECT_EQ(0, show_(parent)) << parent;
    }
}

// The tag job in the process that clicked. This program copies itself into a scratch
// install tree with a fixture codec and runs this test there, where the plug-in finds the codec.

std::string OwnPath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // When the path doesn't fit, the returned length equals the buffer size; a cut-off path is
    // turned into an empty one.
    return length > 0 && length < sizeof path ? path : "";
}

// Only the presence of a non-empty value counts, not what it is.
bool IsInstalledCopy() {
    char flag[8];
    return GetEnvironmentVariableA(installedCopyVariable, flag, sizeof flag) > 0;
}

// Takes the second word of each complete line of the log, in order. WhatFormats is left out, so
// the expected lists don't depend on when or how often it is called.
std::vector<std::string> CodecCalls(const std::string& log) {
    std::vector<std::string> calls;
    std::string rest = ReadWholeFile(log);
    for (std::size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1)) {
        const std::string line = rest.substr(0, end);
        const std::size_t first = line.find(' ');
        // For "1 GetTags a" the first space is at 1 and the next at 9, so 7 characters from
        // position 2 give "GetTags". With no further space or carriage return the rest of the line
        // is taken.
        const std::string entry =
            line.substr(first + 1, line.find_first_of(" \r", first + 1) - first - 1);
        if (entry != "WhatFormats") {
            calls.push_back(entry);
        }
    }
    return calls;
}

TEST_F(ConfigPage, ClickedModeDrivesTheNextTagJobInTheSameProcess) {
    if (!IsInstalledCopy()) {
        // The outer run: it builds the tree, starts the copy and judges its result. The code after
        // this block runs in the copy alone.
        const ScratchInstall install({"full_codec.dll"});
        const std::string copy = install.root() + "config_page_test.exe";
        ASSERT_TRUE(CopyFileA(OwnPath().c_str(), copy.c_str(), FALSE));
        // The child inherits both variables: this one sends it past this block, the other names
        // the log.
        const ScopedEnvironmentVariable role(installedCopyVariable, "1");
        const ScopedEnvironmentVariable log("SWX_FIXTURE_LOG", install.log());
        const ChildResult child =
            RunChild(Quoted(copy) +
                     " --gtest_filter=ConfigPage.ClickedModeDrivesTheNextTagJobInTheSameProcess");
        EXPECT_EQ(0u, child.exitCode) << child.output;
        // A filter that matches no test can also end with exit code 0, so the summary line must
        // show that one test really ran.
        EXPECT_NE(std::string::npos, child.output.find("[  PASSED  ] 1 test.")) << child.output;
        return;
    }

    // Keeps the trailing backslash, so names can be appended directly.
    const std::string root = OwnPath().substr(0, OwnPath().rfind('\\') + 1);
    char log[MAX_PATH];
    ASSERT_NE(0u, GetEnvironmentVariableA("SWX_FIXTURE_LOG", log, sizeof log));
    // The page starts on removal, so the first case, the update button, has to change the mode in
    // memory to pass.
    SavedTagMode::Set(1);
    LoadPlugin((root + "Compression\\swxtag.dll").c_str());
    const auto create = LookUpEntryPoint<CreateNewCompressionObjectProc>(
        plugin_.Get(), "CreateNewCompressionObject");
    const auto destroy =
        LookUpEntryPoint<DeleteCompressionObjectProc>(plugin_.Get(), "DeleteCompressionObject");
    HWND page = ShowPage();
    ASSERT_NE(nullptr, page);

    const std::string tagged = "AUDIO\nTAG Artist=Ann\n";
    // Both cases start from the same tagged file. Update reads the tags before deleting and
    // writing them back, so the text ends as it began; removal leaves the audio line alone.
    const struct {
        int button;
        uint32_t stored;
        std::vector<std::string> calls;
        std::string after;
    } cases[] = {
        {updateButton, 0, {"GetTags", "DeleteAllTags", "SetTags", "ClearTags"}, tagged},
        {removeButton, 1, {"DeleteAllTags", "GetTags", "ClearTags"}, "AUDIO\n"},
    };
    const ScratchFolder files;
    for (const auto& c : cases) {
        SCOPED_TRACE("after a click on " + std::to_string(c.button));
        SendDlgItemMessageA(page, c.button, BM_CLICK, 0, 0);
        EXPECT_EQ(c.stored, StoredMode());
        // Clears the calls of the previous case, so the log covers this job only.
        DeleteFileA(log);
        const std::string song = files.WriteFile("song.fix", tagged);
        int32_t result = -1;
        // The result starts at -1, so the 0 checked below must have been written by the job.
        destroy(create(song.c_str(), &result, 0));
        EXPECT_EQ(0, result);
        EXPECT_EQ(c.calls, CodecCalls(log));
        EXPECT_EQ(c.after, ReadWholeFile(song));
    }
}
// swxhost config from the staged tree, driven from outside the way a person drives it.
struct SettingsWindowSearch {
    // The caller fills this in; found stays null until the callback meets a match.
    DWORD processId;
    HWND found;
};

// Matches on process, visibility and title together, so a window of the same title in another
// process is passed over. FALSE ends the enumeration at the first match.
BOOL CALLBACK FindSettingsWindow(HWND window, LPARAM search) {
    auto* wanted = reinterpret_cast<SettingsWindowSearch*>(search);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char title[64] = "";
    GetWindowTextA(window, title, sizeof title);
    if (processId == wanted->processId && IsWindowVisible(window) &&
        std::strcmp(title, "Tag plug-in settings") == 0) {
        wanted->found = window;
        return FALSE;
    }
    return TRUE;
}

// A child process with its output in a file; ended by force if the test leaves it running.
class WindowedChild {
public:
    // Leaves process_ empty if the file can't be created or the program can't be started; callers
    // ask Started before anything else.
    WindowedChild(const std::string& commandLine, const std::string& outputPath) {
        // The handle must be inheritable, and CreateProcess told to pass handles on, or the child
        // could not write to the file.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        output_.Reset(CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!output_.IsValid()) {
            return;
        }
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output_.Get();
        startup.hStdError = output_.Get();
        PROCESS_INFORMATION started = {};
        // CreateProcess takes a writable buffer, so the command line is copied and given its
        // terminating zero.
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &started)) {
            process_.Reset(started.hProcess);
            OwnedHandle thread(started.hThread);
            processId_ = started.dwProcessId;
        }
    }
    ~WindowedChild() {
        // A wait of zero only asks whether the process is still running.
        if (process_.IsValid() && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.Get(), 99);
            // TerminateProcess returns before the process has ended; waiting gives it time to let
            // go of its files before the scratch folder is removed.
            WaitForSingleObject(process_.Get(), 10000);
        }
    }
    WindowedChild(const WindowedChild&) = delete;
    WindowedChild& operator=(const WindowedChild&) = delete;

    bool Started() const { return process_.IsValid(); }

    // Looks up to 300 times at intervals of 100 ms, about 30 seconds. The pause is a wait on the
    // process itself, so an early exit ends the search at once with null.
    HWND WaitForWindow() const {
        SettingsWindowSearch search = {processId_, nullptr};
        for (int tries = 0; tries < 300 && search.found == nullptr; ++tries) {
            if (WaitForSingleObject(process_.Get(), 100) != WAIT_TIMEOUT) {
                break;
            }
            EnumWindows(FindSettingsWindow, reinterpret_cast<LPARAM>(&search));
        }
        return search.found;
    }

    // The exit status once the process has ended within 30 seconds, else STILL_ACTIVE.
    DWORD WaitForExit() const {
        DWORD status = STILL_ACTIVE;
        if (WaitForSingleObject(process_.Get(), 30000) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process_.Get(), &status);
        }
        return status;
    }

private:
    FileHandle output_;
    OwnedHandle process_;
    DWORD processId_ = 0;
};

TEST(HostSettingsWindow, ShowsThePageWholeAndPrintsTheModeChosenThere) {
    const SavedTagMode saved;
    SavedTagMode::Set(0);
    const ScratchFolder scratch;
    const std::string outputPath = scratch.path() + "output.txt";
    {
        // The inner block ends the child and closes the output file before the text is read below.
        const WindowedChild host(Quoted(SWX_STAGE_DIR "\\swxhost.exe") + " config", outputPath);
        ASSERT_TRUE(host.Started());
        HWND window = host.WaitForWindow();
        ASSERT_NE(nullptr, window) << ReadWholeFile(outputPath);
        HWND page = GetWindow(window, GW_CHILD);
        // The page is taken to be the first child; finding the button in it confirms that.
        ASSERT_NE(nullptr, GetDlgItem(page, removeButton));

        RECT client;
        GetClientRect(window, &client);
        RECT frame;
        GetWindowRect(page, &frame);
        // Treats the rectangle as two points and converts both from screen to client coordinates.
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&frame), 2);
        EXPECT_EQ(20, frame.left);
        EXPECT_EQ(37, frame.top);
        EXPECT_LE(frame.right, client.right) << "the page shows whole";
        EXPECT_LE(frame.bottom, client.bottom) << "the page shows whole";
        EXPECT_TRUE(Checked(page, updateButton));

        SendDlgItemMessageA(page, removeButton, BM_CLICK, 0, 0);
        EXPECT_EQ(1u, StoredMode());
        // Posted, not sent, so the test doesn't wait inside the window's closing; WaitForExit does
        // the waiting, with a limit.
        PostMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, host.WaitForExit());
    }
    std::string output = ReadWholeFile(outputPath);
    // Drops carriage returns so that the comparison doesn't depend on the line endings the program
    // writes.
    for (std::size_t at; (at = output.find('\r')) != std::string::npos;) {
        output.erase(at, 1);
    }
    EXPECT_EQ("tag mode: 1 (Remove All ID Tags)\n", output);
}
} // namespace
