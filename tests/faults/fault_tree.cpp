/*
 * Drives a codec's write through failing file calls and checks what each failure leaves in the
 * folder. An undisturbed run first supplies the expected new file; then, for each failure mode,
 * the old file is put back and the write repeated with the next call number armed, until the write
 * ends before reaching that number. The plan is disarmed before the follow-up call, which has to
 * run without faults.
 */
#include "faults/fault_tree.h"

#include <gtest/gtest.h>

void ExpectEveryFailingCallLeavesTheOldFileOrTheNewOne(const ScratchFolder& folder,
                                                       const std::string& name,
                                                       const std::vector<CodecWrite>& writes,
                                                       GetIDTagElementProc readBack) {
    FaultPlan plan;
    ASSERT_TRUE(plan.IsReady());
    const std::string path = folder.path() + name;
    for (const CodecWrite& write : writes) {
        const std::string before(write.file.begin(), write.file.end());
        folder.WriteFile(name, before);
        ASSERT_TRUE(write.run(path.c_str())) << write.what;
        const std::string after = ReadWholeFile(path);
        // If the write changed nothing, the checks below could not tell a kept old file from a
        // finished write.
        ASSERT_NE(after, before);
        for (const LONG mode : {faultOnce, faultFromThenOn, faultShortWrite}) {
            bool reached = true;
            for (LONG n = 1; reached && n < 400; ++n) {
                const std::string where = std::string(write.what) + ", " + FaultModeName(mode) +
                                          ", call " + std::to_string(n);
                folder.WriteFile(name, before);
                plan.Arm(n, mode);
                const bool answered = write.run(path.c_str());
                reached = plan.Struck();
                plan.Disarm();
                if (mode == faultFromThenOn) {
                    // Even the clean-up failed: the next write finds and finishes what is left.
                    write.run(path.c_str());
                    EXPECT_EQ(ReadWholeFile(path), after) << where;
                } else {
                    char element[tagNameBufferSize], value[tagValueBufferSize];
                    readBack(path.c_str(), 0, element, value);
                    const std::string now = ReadWholeFile(path);
                    // An answer of true demands the new file. After false either file will do,
                    // since the failing call may come when the new bytes are already in place.
                    EXPECT_TRUE(now == (answered ? after : before) || (!answered && now == after))
                        << where << (answered ? ": true but not the new file" : ": torn");
                }
                EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{name}) << where;
                if (!reached) {
                    EXPECT_TRUE(answered) << where;
                    // Here n is the first number not reached, so n = 4 means three calls were
                    // made, the fewest accepted.
                    EXPECT_GT(n, 3) << where << ": the write made too few file calls to be tested";
                }
            }
            EXPECT_FALSE(reached) << write.what << ": still failing after 400 calls";
        }
    }
}
