// A fresh board for the door's unit tests: a temporary directory mapped as
// C: and current at its root, the DOS layer and the fake kit reset, and
// every part of the door's state as when the door starts (door_reset).
#pragma once

#include "common/helpers.h"
#include "common/tables.h"
#include "door/door.h"
#include "door/door_state.h"
#include "dos/dos.h"
#include "fakes/dos_scratch.h"
#include "fakes/fake_kit.h"
#include "features/features.h"
#include "hostdata/hostdata.h"
#include "hostdata/nodedata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

class DoorBoard : public DosScratch {
  protected:
    std::filesystem::path root; // host directory of C:, canonical

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DosScratch::SetUp());
        root = std::filesystem::canonical(map('C', ""));
        ASSERT_EQ(dos_setdrive(3), 0);
        ASSERT_EQ(dos_chdir("\\"), 0);
        fakekit::reset();
        door_reset();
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
