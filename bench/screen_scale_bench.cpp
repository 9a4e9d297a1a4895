// Times ScaleX and ScaleY, which read the screen resolution once, against the same scaling with
// the resolution asked from a fresh screen device context on every call, side by side.
#include <cstdint>
#include <cstdio>

#include <windows.h>

#include "bench/bench_clock.h"
#include "system/screen_scale.h"

namespace {

constexpr int callsPerRound = 20000;
constexpr int roundCount = 5;

int32_t AskResolution(int capability) {
    HDC screen = GetDC(nullptr);
    const int32_t dpi = GetDeviceCaps(screen, capability);
    ReleaseDC(nullptr, screen);
    return dpi;
}

int32_t UncachedScaleX(int32_t value) {
    const int32_t dpi = AskResolution(LOGPIXELSX);
    return dpi == 96 ? value : value * 106 / 100 * dpi / 96;
}

int32_t UncachedScaleY(int32_t value) {
    return value * AskResolution(LOGPIXELSY) / 96;
}

} // namespace

int main() {
    double cached = 0.0;
    double uncached = 0.0;
    // The process's first device context loads the display driver; keep that out of both sides.
    int64_t sum = AskResolution(LOGPIXELSX) - AskResolution(LOGPIXELSX);
    for (int round = 0; round < roundCount; ++round) {
        double start = Now();
        for (int k = 0; k < callsPerRound; ++k) {
            sum += ScaleX(k) + ScaleY(k);
        }
        cached += Now() - start;
        start = Now();
        for (int k = 0; k < callsPerRound; ++k) {
            sum -= UncachedScaleX(k) + UncachedScaleY(k);
        }
        uncached += Now() - start;
    }
    const int calls = 2 * callsPerRound * roundCount;
    std::printf("screen scale, %d calls: cached %.2f ms, device context per call %.2f ms, ratio "
                "%.1f (difference %lld)\n",
                calls, cached * 1000.0, uncached * 1000.0, uncached / cached,
                static_cast<long long>(sum));
    return 0;
}
