// A scratch board on a temporary directory, mapped to drives by setenv.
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

// Gives each test a temporary directory to use as DOS drives and puts the process back afterwards.
// SetUp saves and clears the 26 drive variables, and map then points a letter at a subdirectory.
// The environment is read again only through dos_reset, so every change to a variable has to be
// followed by that call.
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
        // mkdtemp replaces the X characters in place, so the template must be a writable string.
        std::string tmpl =
            std::filesystem::temp_directory_path() / "dos_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        // Symbolic links are resolved because tests compare these paths with getcwd, which returns
        // the resolved form.
        top = std::filesystem::canonical(tmpl);
        dos_reset();
    }

    void TearDown() override {
        // Leaves the scratch tree before it is deleted, as a later getcwd fails in a removed
        // directory.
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

    void put(const std::string &path, const std::string &bytes) {
        std::filesystem::create_directories(
            std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // A missing file reads as an empty string, so test for existence separately where the
    // difference matters.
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
