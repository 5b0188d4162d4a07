// The door's running state, all of it, by owner; door_reset() starts every
// part of it afresh, as when the door starts. The door itself starts once:
// the reset is for a run of tests in one process (tests/fakes/
// door_fixture.h calls it around each test).
//
//   common    the shared tables of common/tables.h: the node table (`who`,
//             `where`), `username`, `msgtext`, `sentmail`, sysop.cfg's
//             values, the guest registry's images (tables_reset).
//   hostdata  nodedata.h's `nodesource`, `nopage`, `hostctrl`, `hostdata`
//             and node_source.cpp's start directory (nodedata_reset);
//             hostfile.cpp's scan under way, its budget and the signal
//             mask from before it, the host files open by path and the
//             refused locks said (hostfile_reset: a scan under way ends);
//             guestreg.cpp's guest.usr image, written whole by every read
//             (guestreg_reset).
//   features  none: the message and the viewer work in the shared tables.
//   door      liverows.cpp: door.cfg's LiveNodes and the node files handed
//             to the kit (liverows_reset); sysopcfg.cpp: the reading of
//             sysop.cfg under way, its line and the field that stopped it
//             (sysopcfg_reset); filesystems.cpp: the door's directory and
//             whether the shared filesystems were said (filesystems_reset).
#pragma once

// Every part of the door's state as at the process's start (the map above).
void door_reset();

// The door's own parts (door/liverows.cpp, door/sysopcfg.cpp).
void liverows_reset();
void sysopcfg_reset();
void filesystems_reset();
