#pragma once

#include <cstdint>

#include <windows.h>

// The plug-in's nine exports as a program that loads the plug-in calls them, looked up by name
// with LookUpEntryPoint. plugin/exports.cpp defines them to these types; the host and the tests
// that load the plug-in call them through these types.
typedef void*(__cdecl* CreateNewCompressionObjectProc)(const char* sourcePath, int32_t* resultCode,
                                                       int32_t extra);
typedef void(__cdecl* DeleteCompressionObjectProc)(void* object);
typedef int32_t(__cdecl* ANewDataBlockArrivedProc)(void* object, int32_t, int32_t, int32_t,
                                                   int32_t* result);
typedef void(__cdecl* GetExtensionYouCreateProc)(char* extension);
typedef bool(__cdecl* SendRawUnCompressedFilesProc)();
typedef int32_t(__cdecl* ShowConfigBitProc)(HWND parent);
typedef void(__cdecl* RemoveConfigBitProc)();
typedef void(__cdecl* DisableJustOrigFolderProc)();
typedef void(__cdecl* DisableConvFolderToProc)();
