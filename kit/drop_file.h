// The drop file the board leaves for the door: found, read into od_control
// at start-up and written back at exit where its format allows.
#pragma once

// Fills the caller information; false when no drop file was found or read.
bool drop_file_read();
// Writes the caller's time and the like back at exit.
void drop_file_write_back();
