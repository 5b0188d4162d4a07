// The kit running on a live line and console: the caller on a socketpair
// (`caller_fd()` is the caller's end) whose door side holds little, so a
// caller who stops reading fills it at once, and the sysop's keyboard on a
// pseudo-terminal (`master_` is the sysop's side, non-blocking), the clock
// started with an hour. Each test starts on a fresh kit (KitStateTest).
#pragma once

#include "fakes/kit_fixture.h"
#include "kit/line/connection_socket.h"

#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

class LiveSessionTest : public KitStateTest {
  protected:
    void SetUp() override {
        KitStateTest::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
        int small = 4096;
        setsockopt(pair_[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(pair_[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        kit.phase = StartPhase::running;
        kit.remote = std::make_unique<SocketConnection>(pair_[1], pair_[1]);
        ASSERT_TRUE(kit.console.open(slave_, slave_));
        kit.clock.start(kit_now(), 60, 0);
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        // The console given back, the line let go (it closes nothing: the
        // descriptors are closed here).
        KitStateTest::TearDown();
        for (int *fd : {&pair_[0], &pair_[1], &master_, &slave_})
            if (*fd >= 0) ::close(*fd), *fd = -1;
    }
    int pair_[2] = {-1, -1};
    int master_ = -1, slave_ = -1;
};
