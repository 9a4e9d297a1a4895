/*
 * Runs work that succeeds, faults or throws through RunGuarded and checks the outcome: true when
 * the work reached its end, false when it was cut short, with the thread fit to go on. The first
 * tests use small functions in this program. The later ones go through FixtureCodec, which writes
 * a script to a scratch folder and has a codec library read it, so the fault arises inside another
 * module. The thread's exception chain and the process-wide abort handler are compared before and
 * after, since a guard that left either changed would affect code running later.
 */
#include "codec/codec_guard.h"

#include <csignal>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "containers/pointer_array.h"
#include "support/scratch.h"
#include "system/owned_handle.h"
#include "test_paths.h"

namespace {

typedef bool(__cdecl* GetTagsEntry)(const char* path, PointerArray* list, char* scratch);
typedef void(__cdecl* ClearTagsEntry)(PointerArray* list);

template <class Entry> Entry Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// On 32-bit Windows fs:0x18 holds the thread block's own linear address, and ExceptionList is the
// head of the thread's handler chain. Equal values before and after a guard mean that its
// registration was taken off again. The offset and the register are valid for 32-bit x86 only.
void* ExceptionChain() {
    NT_TIB* self;
    asm volatile("movl %%fs:0x18, %0" : "=r"(self));
    return self->ExceptionList;
}

// signal() can't be asked for the current handler without setting one, so SIG_DFL goes in for a
// moment and the old handler is put straight back. The handler is process-wide: call this only
// while no other thread relies on it.
void(__cdecl* AbortHandler())(int) {
    void (*current)(int) = std::signal(SIGABRT, SIG_DFL);
    std::signal(SIGABRT, current);
    return current;
}

void WriteNull(void*) {
    *static_cast<volatile int*>(nullptr) = 1;
}

void DivideByZero(void* context) {
    // The volatile operands keep the compiler from working out the division itself, so the
    // processor meets the zero divisor at run time. The fault comes before the store, so the int
    // behind context keeps its value.
    volatile int dividend = 7;
    volatile int zero = 0;
    *static_cast<int*>(context) = dividend / zero;
}

void ThrowHere(void*) {
    throw std::logic_error("thrown by the work");
}

class FixtureCodec {
public:
    // Members are initialized in the order they are declared, so library_ has to stay above the
    // two entries that are looked up in it.
    FixtureCodec()
        : library_(LoadLibraryA(SWX_FIXTURE_DIR "\\script_full.dll")),
          getTags_(Lookup<GetTagsEntry>(library_.Get(), "GetTags")),
          clearTags_(Lookup<ClearTagsEntry>(library_.Get(), "ClearTags")) {}

    // Reads the script's tags through the codec under the guard; false when the guard cut it.
    bool ReadGuarded(const std::string& script) {
        // The entries are called unchecked, so loaded() must have returned true before. The path
        // and the list live outside the work, and are still destroyed normally when the guard cuts
        // it.
        const std::string path = folder_.WriteFile("song.sfa", script);
        PointerArray list;
        struct Call {
            FixtureCodec* self;
            const char* path;
            PointerArray* list;
        } call{this, path.c_str(), &list};
        auto work = [&call] {
            call.self->getTags_(call.path, call.list, nullptr);
            call.self->clearTags_(call.list);
        };
        return RunGuarded(work);
    }
    bool loaded() const { return getTags_ != nullptr && clearTags_ != nullptr; }

private:
    ScratchFolder folder_;
    LoadedLibrary library_;
    GetTagsEntry getTags_;
    ClearTagsEntry clearTags_;
};

} // namespace

TEST(CodecGuard, NormalWorkRunsToTheEndAndReportsTrue) {
    int ran = 0;
    auto work = [&ran] { ran = 7; };
    EXPECT_TRUE(RunGuarded(work));
    EXPECT_EQ(7, ran);
}

TEST(CodecGuard, ThousandsOfFaultsInARowEachEndOnlyTheirWork) {
    void* const chain = ExceptionChain();
    void (*const abortHandler)(int) = AbortHandler();
    for (int round = 0; round < 3000; ++round) {
        int quotient = -1;
        // Rounds 0, 1 and 2 write to null, divide by zero and throw, then the cycle repeats: 1000
        // of each. Only the division uses quotient, and -1 shows that its store was never reached.
        ASSERT_FALSE(RunGuarded(round % 3 == 0   ? &WriteNull
                                : round % 3 == 1 ? &DivideByZero
                                                 : &ThrowHere,
                                &quotient))
            << round;
        ASSERT_EQ(-1, quotient);
        // Normal work straight after the cut shows that the guard can be used again on this
        // thread.
        int ran = 0;
        auto work = [&ran] { ran = 1; };
        ASSERT_TRUE(RunGuarded(work)) << round;
        ASSERT_EQ(1, ran);
    }
    // The thread's exception chain and the abort handler are exactly as before.
    EXPECT_EQ(chain, ExceptionChain());
    EXPECT_EQ(abortHandler, AbortHandler());
}

TEST(CodecGuard, InnerGuardKeepsAFaultFromTheOuterWork) {
    bool innerFinished = true;
    int after = 0;
    auto outer = [&] {
        innerFinished = RunGuarded(&WriteNull, nullptr);
        after = 1;
    };
    EXPECT_TRUE(RunGuarded(outer));
    EXPECT_FALSE(innerFinished);
    EXPECT_EQ(1, after);

    // A fault after the inner guard returned belongs to the outer one.
    auto faultAfterInner = [&] {
        // innerFinished is still false from the first half, so true can only come from this inner
        // guard. after stays 1 because the fault strikes before the assignment of 2.
        int ran = 0;
        auto inner = [&ran] { ran = 1; };
        innerFinished = RunGuarded(inner);
        WriteNull(nullptr);
        after = 2;
    };
    void* const chain = ExceptionChain();
    EXPECT_FALSE(RunGuarded(faultAfterInner));
    EXPECT_TRUE(innerFinished);
    EXPECT_EQ(1, after);
    EXPECT_EQ(chain, ExceptionChain());
}

TEST(CodecGuard, GuardsOnSeveralThreadsAtOnceKeepToTheirOwnThread) {
    struct Worker {
        static DWORD WINAPI Run(void* parameter) {
            int& survived = *static_cast<int*>(parameter);
            for (int round = 0; round < 500; ++round) {
                // A rise of exactly one while three other threads fault as well shows that the
                // count belongs to the calling thread; a shared count could rise by more between
                // the two reads.
                const int before = GuardedFaultCount();
                if (!RunGuarded(round % 2 == 0 ? &WriteNull : &ThrowHere, nullptr) &&
                    GuardedFaultCount() == before + 1) {
                    ++survived;
                }
            }
            return 0;
        }
    };
    int survived[4] = {};
    OwnedHandle owned[4];
    HANDLE threads[4];
    for (int k = 0; k < 4; ++k) {
        owned[k].Reset(CreateThread(nullptr, 0, &Worker::Run, &survived[k], 0, nullptr));
        threads[k] = owned[k].Get();
        ASSERT_NE(nullptr, threads[k]);
    }
    // The workers write into survived on this stack, a separate element per thread, so the results
    // may be read only once the four threads have ended.
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(500, survived[k]) << k;
    }
}

TEST(CodecGuard, FaultsAndThrowsInsideACodecLibraryEndOnlyTheCall) {
    FixtureCodec codec;
    ASSERT_TRUE(codec.loaded());
    struct Case {
        const char* script;
        bool finishes;
    } const cases[] = {
        {"TAG A=1\n", true},          {"TAG A=1\n!fault\n", false}, {"TAG A=1\n!divide\n", false},
        {"TAG A=1\n!throw\n", false}, {"TAG A=1\n!raise\n", false},
    };
    // One codec serves the whole test, so the plain script that opens a round also proves that the
    // library still works after the !raise that closed the round before.
    for (int round = 0; round < 200; ++round) {
        for (const Case& c : cases) {
            ASSERT_EQ(c.finishes, codec.ReadGuarded(c.script)) << c.script << " round " << round;
        }
    }
}

// The abort a codec's own runtime raises for its throw reaches a process-wide handler: guards on
// other threads that start and end meanwhile must not take it away.
TEST(CodecGuard, CodecThrowsOnSeveralThreadsAtOnceEachEndOnlyTheirCall) {
    // A codec per worker gives each thread its own scratch folder, so their song.sfa files don't
    // overwrite one another. Loading the same path again yields the same module, so the threads
    // still share one codec runtime.
    struct Worker {
        FixtureCodec codec;
        int cut = 0;
        static DWORD WINAPI Run(void* parameter) {
            Worker& worker = *static_cast<Worker*>(parameter);
            for (int round = 0; round < 100; ++round) {
                worker.cut +=
                    worker.codec.ReadGuarded(round % 2 == 0 ? "TAG A=1\n!throw\n" : "TAG A=1\n")
                        ? 0
                        : 1;
            }
            return 0;
        }
    };
    Worker workers[4];
    OwnedHandle owned[4];
    HANDLE threads[4];
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(workers[k].codec.loaded());
        owned[k].Reset(CreateThread(nullptr, 0, &Worker::Run, &workers[k], 0, nullptr));
        threads[k] = owned[k].Get();
        ASSERT_NE(nullptr, threads[k]);
    }
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (int k = 0; k < 4; ++k) {
        // The throwing script runs in the even rounds, 0 to 98, which makes 50 cut calls; a higher
        // number would mean that a plain script was cut too.
        EXPECT_EQ(50, workers[k].cut) << k;
    }
}
