#pragma once

// Puts another function in the place of one that this test program imports, while it lives: the
// program's code and the library code linked into it call through that import. slot is the
// import's pointer, named as the linker names it, for example
//   extern "C" BOOL(WINAPI* importedGetConsoleMode)(HANDLE, LPDWORD)
//       __asm__("__imp__GetConsoleMode@8");
// A replacement that calls the function itself keeps a copy of the slot taken before.
class ReplacedImport {
public:
    template <typename Function>
    ReplacedImport(Function& slot, Function replacement)
        : slot_(reinterpret_cast<void**>(&slot)), original_(reinterpret_cast<void*>(slot)) {
        Write(reinterpret_cast<void*>(replacement));
    }
    ~ReplacedImport() { Write(original_); }
    ReplacedImport(const ReplacedImport&) = delete;
    ReplacedImport& operator=(const ReplacedImport&) = delete;

private:
    void Write(void* function);

    void** slot_;
    void* original_;
};
