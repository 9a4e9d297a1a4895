#pragma once

// What the fault tests share: the hook-carrying install tree they run in, the plan that every
// hook of the process counts into, and the loop that fails each file call of a codec's write.
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "codec/codec_interface.h"
#include "support/scratch.h"
#include "system/file_calls.h"
#include "system/owned_handle.h"

// The folder of the test program, which is the root of the tree (faults/CMakeLists.txt).
inline std::string FaultTreeFolder() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const std::string path(exe);
    return path.substr(0, path.find_last_of('\\') + 1);
}

class FaultPlan {
public:
    FaultPlan() {
        char name[32];
        FileFaultPlanName(name);
        mapping_.Reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          sizeof(FileFaultPlan), name));
        view_.Reset(MapViewOfFile(mapping_.Get(), FILE_MAP_WRITE, 0, 0, sizeof(FileFaultPlan)));
    }
    // The call numbered failAt (from 1, counted from now) fails as mode says.
    void Arm(LONG failAt, LONG mode) { Plan() = FileFaultPlan{0, failAt, mode, 0, 0}; }
    void Disarm() { Plan().failAt = 0; }
    // Whether the armed call was reached.
    bool Struck() { return Plan().failures > 0; }
    bool IsReady() const { return view_.IsValid(); }
    // Bytes written since the last Arm.
    LONG Written() { return Plan().written; }

private:
    FileFaultPlan& Plan() { return *static_cast<FileFaultPlan*>(view_.Get()); }

    OwnedHandle mapping_;
    MappedView view_;
};

// The three ways a call fails, for test messages.
inline const char* FaultModeName(LONG mode) {
    return mode == faultOnce ? "once" : mode == faultFromThenOn ? "from then on" : "short write";
}

// One write of a codec's, from the file it starts on.
struct CodecWrite {
    const char* what;
    std::vector<uint8_t> file;
    bool (*run)(const char* path);
};

// Each write on folder's file name, with the N-th file call failing, for N from 1 until the write
// completes without reaching it: once, from then on, and as a short write. After each, the file is
// the old one or the new one byte for byte, and nothing is left beside it once the next call has
// run; readBack is the codec's reader, whose open puts back an in-place write that did not take.
void ExpectEveryFailingCallLeavesTheOldFileOrTheNewOne(const ScratchFolder& folder,
                                                       const std::string& name,
                                                       const std::vector<CodecWrite>& writes,
                                                       GetIDTagElementProc readBack);
