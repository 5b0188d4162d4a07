// A fresh board for the door's unit tests: a temporary directory mapped as
// C: and current at its root, the DOS layer and the fake kit reset, and the
// door's shared tables back to the zeros they hold when the door starts.
#pragma once

#include "door/door.h"
#include "dos/dos.h"
#include "fakes/dos_scratch.h"
#include "fakes/fake_kit.h"
#include "hostdata/nodedata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

// Every global of door/door.h to its start-up value.
inline void reset_door_state() {
    std::memset(who, 0, sizeof who);
    std::memset(where, 0, sizeof where);
    std::memset(username, 0, sizeof username);
    std::memset(msgtext, 0, sizeof msgtext);
    std::memset(sentmail, 0, sizeof sentmail);
    std::memset(systemname, 0, sizeof systemname);
    std::memset(sysopname, 0, sizeof sysopname);
    sysoplevel = 0;
    pagename = 0;
    message_allow = 0;
    totalnodes = 0;
    std::memset(mworkpath, 0, sizeof mworkpath);
    mworkdrive = 0;
    std::memset(grdir, 0, sizeof grdir);
    std::memset(ask, 0, sizeof ask);
    ng = 0;
    std::memset(uname, 0, sizeof uname);
    std::memset(ans, 0, sizeof ans);
    nodesource = src_unchosen;
    std::memset(nopage, 0, sizeof nopage);
    std::memset(hostctrl, 0, sizeof hostctrl);
    std::memset(hostdata, 0, sizeof hostdata);
}

class DoorBoard : public DosScratch {
  protected:
    std::filesystem::path root; // host directory of C:, canonical

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DosScratch::SetUp());
        root = std::filesystem::canonical(map('C', ""));
        ASSERT_EQ(dos_setdrive(3), 0);
        ASSERT_EQ(dos_chdir("\\"), 0);
        fakekit::reset();
        reset_door_state();
    }

    // C:\MWORK made and named the main work directory, as sysop.cfg would.
    void make_mwork() {
        std::filesystem::create_directory(root / "MWORK");
        std::strcpy(mworkpath, "C:\\MWORK");
        mworkdrive = 3;
    }

    // Writes `bytes` to `rel` under the root, making the directories on the
    // way; a file that cannot be written fails the test.
    void put(const std::filesystem::path &rel, const std::string &bytes) const {
        DosScratch::put(root / rel, bytes);
    }

    // The bytes of `rel` under the root; "" when there is no such file.
    std::string get(const std::filesystem::path &rel) const {
        return DosScratch::get(root / rel);
    }

    // `s` in a fixed-size record field: NUL-padded, or cut to `size`.
    static std::string slot(const std::string &s, std::size_t size) {
        std::string out = s;
        out.resize(size, '\0');
        return out;
    }
};
