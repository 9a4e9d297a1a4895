// The nine entry points of the host's encoder interface, exported by name through swxtag.def.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include <windows.h>

#include "codec/plugin_interface.h"
#include "plugin/config_page.h"
#include "plugin/tag_job.h"

extern "C" {

// The whole tag job runs inside this call, in the object's constructor, which leaves the outcome
// in resultCode. An object is returned for a failed job too, so the caller must look at the code,
// not the pointer.
void* __cdecl CreateNewCompressionObject(const char* sourcePath, int32_t* resultCode,
                                         int32_t extra) {
    *resultCode = tagJobDone;
    // The nothrow form reports a lack of memory as null, so no exception for it crosses the C
    // interface.
    void* storage = ::operator new(sizeof(CompressionObject), std::nothrow);
    if (storage == nullptr) {
        return nullptr;
    }
    return new (storage) CompressionObject(sourcePath, resultCode, extra);
}

void __cdecl DeleteCompressionObject(void* object) {
    // Deleting null does nothing.
    delete static_cast<CompressionObject*>(object);
}

// The job was finished at creation, so the block is ignored and answered with 0.
int32_t __cdecl ANewDataBlockArrived(void*, int32_t, int32_t, int32_t, int32_t* result) {
    *result = 0;
    return 0;
}

void __cdecl GetExtensionYouCreate(char* extension) {
    // Copies 8 bytes, seven characters and the terminator, so the caller's buffer must hold at
    // least that.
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
#define HOLDS_ITS_TYPE(name) static_assert(std::is_same<decltype(&name), name##Proc>::value, #name)
// A changed parameter or return type stops the build here, instead of breaking calls made through
// a looked-up pointer.
HOLDS_ITS_TYPE(CreateNewCompressionObject);
HOLDS_ITS_TYPE(DeleteCompressionObject);
HOLDS_ITS_TYPE(ANewDataBlockArrived);
HOLDS_ITS_TYPE(GetExtensionYouCreate);
HOLDS_ITS_TYPE(SendRawUnCompressedFiles);
HOLDS_ITS_TYPE(ShowConfigBit);
HOLDS_ITS_TYPE(RemoveConfigBit);
HOLDS_ITS_TYPE(DisableJustOrigFolder);
HOLDS_ITS_TYPE(DisableConvFolderTo);
#undef HOLDS_ITS_TYPE
