#include "system/error_channel.h"

namespace {
// A namespace-scope object, so it is built during static initialisation and destroyed from the
// module's exit list at unload.
SharedDataBlock errorChannel(errorChannelName, errorChannelSize);
} // namespace

SharedDataBlock& ErrorChannel() {
    return errorChannel;
}
