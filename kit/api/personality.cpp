#include "kit/doorkit.h"
#include "kit/screen/status_line.h"

// The personality support: the configuration file's Personality line picks
// the status-line style. The start-up calls this through its hook.
void ODMPSEnable() {
    od_control.status_style = status_style_named(od_control.personality);
}
