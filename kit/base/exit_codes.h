// The exit codes the kit ends the door with, and the errors it notes in
// od_control.error: each named once, here.
#pragma once

// The door's exit code, as the board reads it.
namespace exit_code {
constexpr int quit = 0;          // also every start-up failure
constexpr int carrier_lost = 1;  // the caller's line closed or hung up
constexpr int command_line = 1;  // an option's value missing
constexpr int help = 0;          // the option list printed, as asked
constexpr int sysop_hung_up = 2; // hung up on or locked out by the sysop
constexpr int time_up = 3;       // the caller's time ran out
constexpr int inactive = 4;      // no key for the inactivity time
constexpr int back_to_bbs = 5;   // the sysop sent the caller back
} // namespace exit_code

// What od_control.error holds after a kit call that could not do its work.
namespace kit_error {
constexpr int no_arguments = 3; // od_parse_cmd_line given no argument vector
constexpr int no_config = 4;    // the configuration file was not found
} // namespace kit_error
