#include "kit/session/kit_state.h"

#include "kit/base/monotonic.h"
#include "kit/config/config_start.h"
#include "kit/dropfile/drop_file.h"
#include "kit/session/caller_line.h"
#include "kit/session/file_watch.h"
#include "kit/session/signals.h"

#include <memory>

// The kit's running state.
KitState kit;

double kit_now() {
    return monotonic_seconds();
}

void kit_queue_key(char c) {
    kit.keys.push_back(c);
}

// KitState holds the sysop's terminal, which cannot be copied: it is made
// again in place instead.
void kit_reset() {
    kit_console_restore(kit.console);
    std::destroy_at(&kit);
    std::construct_at(&kit);
    od_control = ODControl{};
    config_reset();
    drop_file_reset();
    file_watch::reset();
    caller_line_reset();
    signals_reset();
}
