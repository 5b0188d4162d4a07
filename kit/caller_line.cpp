#include "kit/caller_line.h"

#include "kit/doorkit.h"

// Only a local caller can be reached so far.
bool caller_line_open(CallerLine &line, std::string &error) {
    if (od_control.baud == 0) {
        line.label = "Local";
        return true;
    }
    error = "The drop file names a remote caller, and this door reaches "
            "only a local one.";
    return false;
}
