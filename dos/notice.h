// Notices from the layers below the door's calls (the DOS layer, the drop
// file and configuration readers): a line each, handed to the sink the
// program set. These layers never print themselves. The sink is standard
// error until the program names another (the kit's start-up holds them
// until it knows where its standard error leads; the fuzz targets drop
// every notice).
#pragma once

using DosNoticeSink = void (*)(const char *line);

// The sink for the notices from now on; nullptr drops them. Notices still
// held are dropped.
void dos_set_notice_sink(DosNoticeSink sink);

// Keeps the notices from now on, in order, until they are released.
void dos_hold_notices();
// Hands the notices held to `sink`, which takes the later ones too
// (nullptr drops them all).
void dos_release_notices(DosNoticeSink sink);

// Writes the line and a line end to standard error: the sink to begin with.
void dos_notice_to_stderr(const char *line);

// One line of notice, without its line end.
void dos_notice(const char *line);
