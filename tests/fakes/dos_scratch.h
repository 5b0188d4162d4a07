// A scratch board on a temporary directory, mapped to drives by setenv. Any
// DOOR_DRIVE_<letter> the developer's shell set is put aside for the test
// and back afterwards, and so is the working directory (the DOS layer moves
// the process into the mapped directories, which then go).
#pragma once

#include "dos/dos.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

class DosScratch : public ::testing::Test {
  protected:
    std::string top; // the temporary directory, canonical

    void SetUp() override {
        char buf[PATH_MAX];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        start_dir = buf;
        for (int i = 0; i < 26; ++i) {
            const char *v = std::getenv(var(i).c_str());
            saved[i] = v ? std::optional<std::string>(v) : std::nullopt;
            unsetenv(var(i).c_str());
        }
        std::string tmpl =
            std::filesystem::temp_directory_path() / "dos_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        top = std::filesystem::canonical(tmpl);
        dos_reset();
    }

    void TearDown() override {
        if (!start_dir.empty()) (void)!chdir(start_dir.c_str());
        for (int i = 0; i < 26; ++i) {
            if (saved[i])
                setenv(var(i).c_str(), saved[i]->c_str(), 1);
            else
                unsetenv(var(i).c_str());
        }
        dos_reset();
        if (!top.empty()) std::filesystem::remove_all(top);
    }

    // Maps drive `letter` to top/<sub>, made if missing, and forgets the
    // old map.
    std::string map(char letter, const std::string &sub) {
        std::string dir = top + "/" + sub;
        std::filesystem::create_directories(dir);
        setenv(var(letter - 'A').c_str(), dir.c_str(), 1);
        dos_reset();
        return dir;
    }

    // Writes `bytes` to `path`, making the directories on the way; a file
    // that cannot be written fails the test.
    static void put(const std::string &path, const std::string &bytes) {
        std::filesystem::create_directories(
            std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        out.close();
        if (!out) ADD_FAILURE() << "cannot write " << path;
    }

    static std::string get(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::string real_cwd() {
        char buf[PATH_MAX];
        return getcwd(buf, sizeof buf) ? buf : "";
    }

  private:
    std::string start_dir;
    std::optional<std::string> saved[26];

    static std::string var(int i) {
        return std::string("DOOR_DRIVE_") + char('A' + i);
    }
};
