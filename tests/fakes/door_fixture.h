// A fresh board for the door's unit tests: a temporary directory mapped as
// C: and current at its root, the DOS layer and the fake kit reset, and the
// door's shared tables back to the zeros they hold when the door starts.
#pragma once

#include "door/door.h"
#include "dos/dos.h"
#include "fakes/fake_kit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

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
}

class DoorBoard : public ::testing::Test {
  protected:
    std::filesystem::path root; // host directory of C:, canonical

    void SetUp() override {
        char buf[PATH_MAX];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        start_dir = buf;
        // A drive the sysop mapped in the shell must not leak into a test
        // that expects it unmapped.
        for (int i = 0; i < 26; ++i) {
            const char *v = std::getenv(drive_var(i).c_str());
            saved_env[i] = v ? std::optional<std::string>(v) : std::nullopt;
            unsetenv(drive_var(i).c_str());
        }
        std::string tmpl =
            std::filesystem::temp_directory_path() / "door_board.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = std::filesystem::canonical(tmpl);
        setenv("DOOR_DRIVE_C", root.c_str(), 1);
        dos_reset();
        ASSERT_EQ(dos_setdrive(3), 0);
        ASSERT_EQ(dos_chdir("\\"), 0);
        fakekit::reset();
        reset_door_state();
    }

    void TearDown() override {
        // The DOS layer moved the process into root, which is about to go.
        if (!start_dir.empty()) (void)!chdir(start_dir.c_str());
        if (!root.empty()) std::filesystem::remove_all(root);
        for (int i = 0; i < 26; ++i) {
            if (saved_env[i])
                setenv(drive_var(i).c_str(), saved_env[i]->c_str(), 1);
            else
                unsetenv(drive_var(i).c_str());
        }
        dos_reset();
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
        std::filesystem::path p = root / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out << bytes;
        out.close();
        if (!out) ADD_FAILURE() << "cannot write " << p;
    }

    // The bytes of `rel` under the root; "" when there is no such file.
    std::string get(const std::filesystem::path &rel) const {
        std::ifstream in(root / rel, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // `s` in a fixed-size record field: NUL-padded, or cut to `size`.
    static std::string slot(const std::string &s, std::size_t size) {
        std::string out = s;
        out.resize(size, '\0');
        return out;
    }

  private:
    std::string start_dir;
    std::optional<std::string> saved_env[26];

    static std::string drive_var(int i) {
        return std::string("DOOR_DRIVE_") + char('A' + i);
    }
};
