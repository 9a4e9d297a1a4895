#include "plugin/config_page.h"

// The page arrives with its dialog template; until then there is nothing to show.
int32_t ShowConfigPage(HWND) {
    return 0;
}
