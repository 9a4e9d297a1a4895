#pragma once

#include <cstdint>

// Result codes written for the host: the job ran (whatever the codec reported), or the file was
// refused and a message naming it waits in the error channel.
const int32_t tagJobDone = 0;
const int32_t tagJobFailed = 3;

// The result for a job that got no object: the file is not touched, and the message says so.
int32_t ReportNoObjectForJob(const char* sourcePath);

// The object the host holds for one source file. Constructing it runs the whole tag job on the
// file in place; it holds no data.
class CompressionObject {
public:
    CompressionObject(const char* sourcePath, int32_t* resultCode, int32_t unused);
    CompressionObject(const CompressionObject&) = delete;
    CompressionObject& operator=(const CompressionObject&) = delete;
};
