// A sysop's terminal that has stopped reading, on a pseudo-terminal the
// test holds both ends of.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// Fills the terminal's buffer from the other side with NULs (a terminal
// shows nothing for them) until it takes no more: the sysop's terminal has
// stopped reading.
inline void fill_terminal(int slave) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", slave);
    int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // The pty moves what it holds into its reader's side a moment later,
    // which makes room again: full is when a pause finds none. Smaller
    // writes fit where a larger one does not.
    std::string zeros(4096, '\0');
    for (bool took = true; took;) {
        took = false;
        for (std::size_t size : {4096, 256, 16, 1})
            while (::write(fd, zeros.data(), size) > 0)
                took = true;
        usleep(50 * 1000);
    }
    ::close(fd);
}
