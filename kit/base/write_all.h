// Writing all of a buffer to a blocking descriptor (a terminal, a log
// file), through short writes and interrupted calls. Safe in a signal
// handler: no allocation, errno kept as the failing write left it.
#pragma once

#include <string_view>

// False when a write fails (errno says why) or takes nothing.
bool write_all(int fd, std::string_view bytes);
