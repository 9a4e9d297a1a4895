#include "codec/codec_guard.h"

#include <csignal>
#include <cstdint>

#include <windows.h>

namespace {

// One guarded call in progress. The exception record comes first so that the establisher frame
// the system hands the handler is the whole frame.
struct GuardFrame {
    EXCEPTION_REGISTRATION_RECORD record;
    void* jump[5]; // __builtin_setjmp buffer
    GuardFrame* outer;
};

thread_local GuardFrame* innermostGuard = nullptr;
thread_local int faultCount = 0;

// The thread information block's self pointer; NtCurrentTeb's inline form trips -Warray-bounds.
NT_TIB* ThreadInformation() {
    NT_TIB* self;
    asm volatile("movl %%fs:0x18, %0" : "=r"(self));
    return self;
}

[[noreturn]] void JumpToGuard(GuardFrame* frame) {
    // Frames a codec registered above ours went with its stack.
    ThreadInformation()->ExceptionList = frame->record.Next;
    __builtin_longjmp(frame->jump, 1);
}

EXCEPTION_DISPOSITION NTAPI HandleGuardedException(EXCEPTION_RECORD* exception, void* establisher,
                                                   CONTEXT*, void*) {
    if (exception->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
        return ExceptionContinueSearch;
    }
    // Unwinding first lets the codec's own termination handlers run and takes the dispatcher's
    // frames off the chain; resuming instead would not work for non-continuable exceptions.
    RtlUnwind(establisher, nullptr, exception, nullptr);
    JumpToGuard(static_cast<GuardFrame*>(establisher));
}

// A codec built with its own static C++ runtime cannot unwind into our frames: its throw ends in
// its std::terminate, and so in the shared C runtime's abort, which raises SIGABRT first. The
// handler is process-wide while guards are per thread, so it is installed once, at load, and
// left in place: swapping it around each call would let one thread's restore undo another's.
typedef void(__cdecl* AbortHandler)(int);

void __cdecl HandleGuardedAbort(int signal);

class AbortHandlerInstallation {
public:
    AbortHandlerInstallation() : previous_(std::signal(SIGABRT, &HandleGuardedAbort)) {}
    // At unload the handler must not point into the library any more.
    ~AbortHandlerInstallation() {
        const AbortHandler current = std::signal(SIGABRT, previous_);
        if (current != &HandleGuardedAbort) {
            std::signal(SIGABRT, current);
        }
    }
    AbortHandlerInstallation(const AbortHandlerInstallation&) = delete;
    AbortHandlerInstallation& operator=(const AbortHandlerInstallation&) = delete;

    AbortHandler previous() const { return previous_; }

private:
    AbortHandler previous_;
};

const AbortHandlerInstallation abortHandlerInstallation;

void __cdecl HandleGuardedAbort(int signal) {
    // The runtime resets the handler before calling it.
    std::signal(SIGABRT, &HandleGuardedAbort);
    GuardFrame* frame = innermostGuard;
    if (frame != nullptr) {
        JumpToGuard(frame);
    }
    // Not inside a guard: the abort is the process's own.
    const AbortHandler previous = abortHandlerInstallation.previous();
    if (previous == SIG_IGN) {
        return;
    }
    if (previous != SIG_DFL && previous != SIG_ERR && previous != nullptr) {
        previous(signal);
        return;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool __attribute__((noinline)) RunCatching(GuardedWork work, void* context) {
    try {
        work(context);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool RunGuarded(GuardedWork work, void* context) {
    GuardFrame frame;
    NT_TIB* volatile thread = ThreadInformation();
    frame.record.Next = thread->ExceptionList;
    frame.record.Handler = &HandleGuardedException;
    frame.outer = innermostGuard;
    if (__builtin_setjmp(frame.jump)) {
        innermostGuard = frame.outer;
        ++faultCount;
        return false;
    }
    innermostGuard = &frame;
    thread->ExceptionList = &frame.record;
    const bool finished = RunCatching(work, context);
    thread->ExceptionList = frame.record.Next;
    innermostGuard = frame.outer;
    if (!finished) {
        ++faultCount;
    }
    return finished;
}

int GuardedFaultCount() {
    return faultCount;
}
