// The places the door names for its confinement once sysop.cfg is read:
// the main work directory written, the guest registry read, the chosen
// host's node files, the drives' roots listed; then the kit fences it in.
#include "door/door.h"
#include "fakes/door_fixture.h"
#include "fakes/fake_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class Confine : public DoorBoard {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DoorBoard::SetUp());
        for (const char *v :
             {"VELNORA_HOST", "VELNORA_HOST_DIR", "SBBSCTRL", "SBBSDATA"})
            unsetenv(v);
        std::filesystem::create_directories(root / "BBS" / "MWORK");
        std::filesystem::create_directories(root / "BBS" / "GR");
        // Written in another case than on disk: found case-blind.
        put("sysop.cfg", "Quorvale Online\nJane Doe\n0\n0\nN\nY\n2\n"
                         "c:\\bbs\\mwork\nc:\\bbs\\gr\n");
    }
    void TearDown() override {
        for (const char *v :
             {"VELNORA_HOST", "VELNORA_HOST_DIR", "SBBSCTRL", "SBBSDATA"})
            unsetenv(v);
    }
    static void start() {
        char local[] = "local";
        char *argv[] = {local, local, nullptr};
        startdoor(2, argv);
    }
    std::string named(const char *use, const std::filesystem::path &p) const {
        return std::string("<") + use + " " + p.string() + ">";
    }
};

TEST_F(Confine, TheDosBoardsPlacesThenTheFence) {
    start();
    const std::string &got = fakekit::confinement();
    for (const std::string &want :
         {named("write", root / "BBS" / "MWORK"), named("read", root / "BBS"),
          named("read", root / "BBS" / "GR"), named("list", root)})
        EXPECT_NE(got.find(want), std::string::npos) << want << " in " << got;
    // Named before the fence goes up, and only once.
    EXPECT_EQ(got.find("<confine>"), got.size() - 9) << got;
    // The door is where it was: sysop.cfg's directory.
    EXPECT_EQ(dos_host_cwd(), root.string());
}

TEST_F(Confine, TheChosenHostsFilesToo) {
    std::filesystem::path host = root / "SBBS";
    std::filesystem::create_directories(host / "ctrl");
    std::filesystem::create_directories(host / "data" / "msgs");
    setenv("SBBSCTRL", (host / "ctrl").c_str(), 1);
    setenv("SBBSDATA", (host / "data").c_str(), 1);
    start();
    const std::string &got = fakekit::confinement();
    EXPECT_EQ(nodesource, src_synchronet);
    for (const std::string &want :
         {named("read", host / "ctrl"), named("write", host / "ctrl/node.dab"),
          named("read", host / "data/user"),
          named("write", host / "data/msgs")})
        EXPECT_NE(got.find(want), std::string::npos) << want << " in " << got;
}

} // namespace
