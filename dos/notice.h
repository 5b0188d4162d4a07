// Notices from the layers below the door's calls (the DOS layer, the drop
// file and configuration readers): a line each, handed to the sink the
// program set. These layers never print themselves. The sink is standard
// error until the program names another (the kit's start-up names it
// again; the fuzz targets drop every notice).
#pragma once

using DosNoticeSink = void (*)(const char *line);

// The sink for the notices from now on; nullptr drops them.
void dos_set_notice_sink(DosNoticeSink sink);

// Writes the line and a line end to standard error: the sink to begin with.
void dos_notice_to_stderr(const char *line);

// One line of notice, without its line end.
void dos_notice(const char *line);
