// The nine entry points of the host's encoder interface, exported by name through swxtag.def.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include <windows.h>

#include "plugin/config_page.h"
#include "plugin/entry_points.h"
#include "plugin/tag_job.h"

extern "C" {

void* __cdecl CreateNewCompressionObject(const char* sourcePath, int32_t* resultCode,
                                         int32_t extra) {
    *resultCode = tagJobDone;
    void* storage = ::operator new(sizeof(CompressionObject), std::nothrow);
    if (storage == nullptr) {
        return nullptr;
    }
    return new (storage) CompressionObject(sourcePath, resultCode, extra);
}

void __cdecl DeleteCompressionObject(void* object) {
    delete static_cast<CompressionObject*>(object);
}

int32_t __cdecl ANewDataBlockArrived(void*, int32_t, int32_t, int32_t, int32_t* result) {
    *result = 0;
    return 0;
}

void __cdecl GetExtensionYouCreate(char* extension) {
    std::memcpy(extension, ".IGNORE", sizeof ".IGNORE");
}

bool __cdecl SendRawUnCompressedFiles() {
    return true;
}

int32_t __cdecl ShowConfigBit(HWND parent) {
    return ShowConfigPage(parent);
}

void __cdecl RemoveConfigBit() {}

void __cdecl DisableJustOrigFolder() {}

void __cdecl DisableConvFolderTo() {}
}

// What the callers of the plug-in look up is what is defined here.
static_assert(
    std::is_same<decltype(&CreateNewCompressionObject), CreateNewCompressionObjectProc>::value,
    "CreateNewCompressionObject");
static_assert(std::is_same<decltype(&DeleteCompressionObject), DeleteCompressionObjectProc>::value,
              "DeleteCompressionObject");
static_assert(std::is_same<decltype(&ANewDataBlockArrived), ANewDataBlockArrivedProc>::value,
              "ANewDataBlockArrived");
static_assert(std::is_same<decltype(&GetExtensionYouCreate), GetExtensionYouCreateProc>::value,
              "GetExtensionYouCreate");
static_assert(
    std::is_same<decltype(&SendRawUnCompressedFiles), SendRawUnCompressedFilesProc>::value,
    "SendRawUnCompressedFiles");
static_assert(std::is_same<decltype(&ShowConfigBit), ShowConfigBitProc>::value, "ShowConfigBit");
static_assert(std::is_same<decltype(&RemoveConfigBit), RemoveConfigBitProc>::value,
              "RemoveConfigBit");
static_assert(std::is_same<decltype(&DisableJustOrigFolder), DisableJustOrigFolderProc>::value,
              "DisableJustOrigFolder");
static_assert(std::is_same<decltype(&DisableConvFolderTo), DisableConvFolderToProc>::value,
              "DisableConvFolderTo");
