/*
 * Stores a pointer in an import slot, lifting the page's write protection only meanwhile.
 */
#include "support/replaced_import.h"

#include <windows.h>

void ReplacedImport::Write(void* function) {
    DWORD protection = 0;
    VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection);
    *slot_ = function;
    VirtualProtect(slot_, sizeof *slot_, protection, &protection);
}
