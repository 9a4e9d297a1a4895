#include "system/file_calls.h"

#include <cstdio>

void FileFaultPlanName(char* out) {
    std::snprintf(out, 32, "SwxFileFaults_%lu", static_cast<unsigned long>(GetCurrentProcessId()));
}

#ifdef SWX_FILE_FAULTS
namespace {

// The test's record, opened on first use; null while the test has set no plan.
FileFaultPlan* Plan() {
    static FileFaultPlan* plan = nullptr;
    if (plan == nullptr) {
        char name[32];
        FileFaultPlanName(name);
        // Kept open for the life of the process, so the view stays valid for every module.
        HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
        if (mapping != nullptr) {
            plan = static_cast<FileFaultPlan*>(
                MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(FileFaultPlan)));
        }
    }
    return plan;
}

bool Strikes(bool isWrite, DWORD* count) {
    FileFaultPlan* plan = Plan();
    if (plan == nullptr) {
        return false;
    }
    const LONG call = InterlockedIncrement(&plan->calls);
    const bool hit = plan->failAt != 0 && (call == plan->failAt ||
                                           (plan->mode == faultFromThenOn && call > plan->failAt));
    if (!hit) {
        return false;
    }
    InterlockedIncrement(&plan->failures);
    if (plan->mode == faultShortWrite && isWrite && *count > 1) {
        *count /= 2;
        return false;
    }
    return true;
}

} // namespace

bool FileCallFails() {
    DWORD none = 0;
    return Strikes(false, &none);
}

bool FileWriteFails(DWORD* count) {
    return Strikes(true, count);
}

void CountWritten(DWORD count) {
    if (FileFaultPlan* plan = Plan()) {
        InterlockedExchangeAdd(&plan->written, LONG(count));
    }
}
#endif
