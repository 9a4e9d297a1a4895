#include "system/screen_scale.h"

#include <windows.h>

namespace {
class ScreenDeviceContext {
public:
    ScreenDeviceContext() : dc_(GetDC(nullptr)) {}
    ~ScreenDeviceContext() {
        if (dc_ != nullptr) {
            ReleaseDC(nullptr, dc_);
        }
    }
    ScreenDeviceContext(const ScreenDeviceContext&) = delete;
    ScreenDeviceContext& operator=(const ScreenDeviceContext&) = delete;

    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

int32_t ReadScreenResolution(int capability) {
    const ScreenDeviceContext screen;
    return GetDeviceCaps(screen.Get(), capability);
}
} // namespace

// Each resolution is read once, by the first caller; callers on other threads at the same time
// wait for that read.
int32_t ScaleX(int32_t value) {
    static const int32_t horizontalDpi = ReadScreenResolution(LOGPIXELSX);
    if (horizontalDpi == 96) {
        return value;
    }
    const int32_t widened = value * 106 / 100;
    return widened * horizontalDpi / 96;
}

int32_t ScaleY(int32_t value) {
    static const int32_t verticalDpi = ReadScreenResolution(LOGPIXELSY);
    return value * verticalDpi / 96;
}
