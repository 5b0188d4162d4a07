// The configuration file's parts of the kit's start-up and exit, as
// od_init and od_exit run them. ODConfigInit, the hook, only reads: what
// it read for after the start-up waits here for od_init.
#pragma once

// A line of door.cfg that stops the start-up (a value the kit cannot hold
// whole): the message, or null.
const char *config_start_failure();
// After the start-up proper: paging hours, page duration and the names
// door.cfg gave, over what the drop file said, then DoorDir entered.
void config_after_start();
// Start-up with a custom drop file: its defaults (30 minutes when no time
// was given; ComPort 0 is a local call).
void custom_drop_start();
// At od_exit: the directory that was current before DoorDir, current again.
void config_restore_directory();
// Back to before the hook ran: nothing held for after the start-up, no
// directory to go back to (the kit's reset).
void config_reset();
