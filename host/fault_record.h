#pragma once

// The card host's last word: when the library leaves a fault unhandled, the host notes the
// exception (Windows) or signal (Linux) and where it happened in the channel, for its program to
// tell, and then ends as the fault would have ended it. Nothing stands in front of the library's
// own handlers: this runs only where the library has not handled the fault itself.

#include "host_channel.h"

namespace card_host {

void RecordFaultsIn(zavel_ox952::host::TChannelBlock &block);

} // namespace card_host
