// Which board's node data the door reads: chosen from the environment and
// the main work directory, each board's tree read at the first scan, and
// the host directories given relative to where the door started.
#include "fakes/node_hosts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace {

// -- choosing the board ---------------------------------------------------

TEST_F(NodeData, WhosonFilesOrTheSettingKeepTheDosBoard) {
    const struct {
        const char *what;
        const char *host; // VELNORA_HOST
        bool whoson;      // a whoson file in the main work directory
        std::int16_t source;
    } cases[] = {
        {"whoson file there", nullptr, true, src_dos},
        {"named dos", "dos", false, src_dos},
        {"named in capitals", "SYNCHRONET", true, src_synchronet},
        {"unknown name", "pcboard", false, src_dos},
        {"talisman without its directory", "talisman", false, src_dos},
    };
    synchronet({sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        door_reset();
        make_mwork();
        fs::remove(root / "MWORK" / "WHOSON.4");
        if (c.whoson) put("MWORK/WHOSON.4", std::string(128, '\0'));
        EnvVar h("VELNORA_HOST", c.host);
        whoson();
        EXPECT_EQ(nodesource, c.source);
    }
}

// Standard error while `f` runs.
template <typename F> std::string stderrof(const fs::path &file, F f) {
    std::fflush(stderr);
    int saved = dup(2);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The door started in a directory of its own, two levels below the main
// work directory's parent, with the board's settings relative to it: they
// are found from there, though the scan runs in the main work directory.
class StartedElsewhere : public NodeData {
  protected:
    fs::path start;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(NodeData::SetUp());
        start = fs::path(top) / "doors" / "velnora";
        fs::create_directories(start);
        started_there();
    }
    // The door starting in `start`: its start-up notes the directory
    // first (a fresh door, after fresh_host, has none noted).
    void started_there() {
        ASSERT_EQ(chdir(start.c_str()), 0);
        hoststart();
    }
    // A fresh door of eight nodes started in `start`, an empty host tree.
    void fresh_door() {
        fresh_host();
        started_there();
        totalnodes = 8;
    }
    void TearDown() override {
        // Later tests give absolute directories; none is taken from here.
        ASSERT_EQ(chdir("/"), 0);
        hoststart();
        NodeData::TearDown();
    }
};

TEST_F(StartedElsewhere, RelativeHostDirectoriesFromWhereTheyWereGiven) {
    const struct {
        const char *what;
        std::vector<std::pair<const char *, const char *>> vars;
        const char *who2;
    } cases[] = {
        {"Synchronet",
         {{"SBBSCTRL", "../../host/ctrl"}, {"SBBSDATA", "../../host/data"}},
         "Ann Archer"},
        {"WWIV",
         {{"VELNORA_HOST", "wwiv"}, {"VELNORA_HOST_DIR", "../../host"}},
         "ANN ARCHER"},
        {"WWIV, its data directory under it",
         {{"VELNORA_HOST", "wwiv"},
          {"VELNORA_HOST_DIR", "../../host"},
          {"VELNORA_WWIV_DATA", "dat"}},
         "ANN ARCHER"},
        {"Talisman",
         {{"VELNORA_HOST", "talisman"},
          {"VELNORA_HOST_DIR", "../../host/temp"}},
         "Ann Archer"},
        {"Mystic",
         {{"VELNORA_HOST", "mystic"},
          {"VELNORA_HOST_DIR", "./../../host/data"}},
         "Ann Archer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_door();
        synchronet({sbbsrec(0, 0, 0, 0), sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
        env.clear();
        for (const char *v : {"SBBSCTRL", "SBBSDATA"})
            setenv_(v, nullptr);
        Bytes dat(100, '\0');
        dat += wwivrec(0, 0, 65535) + wwivrec(1, ONLINE | MSGAVAIL, 5);
        for (const char *d : {"data", "dat"}) {
            hostput(fs::path(d) / "instance.dat", dat);
            hostput(fs::path(d) / "names.lst", wwivnames({{"ANN ARCHER", 1}}));
        }
        hostput("temp/2/node.use", "Ann Archer\nIn door: LORD\n");
        hostput("data/chat2.dat",
                mysticrec(true, "Ann Archer", "In a door", false, true));
        for (const auto &[name, value] : c.vars)
            setenv_(name, value);
        whoson();
        EXPECT_STREQ(who[2], c.who2);
        EXPECT_STREQ(where[2], "In A Door");
    }
}

// A host directory that is not there is said on standard error (the nodes
// then show as idle); a relative WWIV directory with no BBS directory to be
// under is refused.
TEST_F(StartedElsewhere, MissingHostDirectoriesAreSaid) {
    const std::string missing = (fs::path(top) / "gone").string();
    const struct {
        const char *what;
        std::vector<std::pair<const char *, std::string>> vars;
        std::int16_t source;
        std::string said;
    } cases[] = {
        {"Talisman, relative",
         {{"VELNORA_HOST", "talisman"}, {"VELNORA_HOST_DIR", "../../gone"}},
         src_talisman,
         "velnora: VELNORA_HOST_DIR=../../gone: " + start.string() +
             "/../../gone is not a directory\n"},
        {"Synchronet",
         {{"SBBSCTRL", missing + "/ctrl"}, {"SBBSDATA", missing + "/data"}},
         src_synchronet,
         "velnora: SBBSCTRL=" + missing +
             "/ctrl is not a directory\nvelnora: SBBSDATA=" + missing +
             "/data is not a directory\n"},
        {"WWIV",
         {{"VELNORA_HOST", "wwiv"}, {"VELNORA_HOST_DIR", missing}},
         src_wwiv,
         "velnora: VELNORA_HOST_DIR=" + missing + ": " + missing +
             "/data is not a directory\n"},
        {"WWIV, relative data with no BBS directory",
         {{"VELNORA_HOST", "wwiv"},
          {"VELNORA_WWIV_DATA", "data"},
          {"VELNORA_WWIV_SCRATCH", "/tmp/%n"}},
         src_dos,
         "velnora: VELNORA_WWIV_DATA=data is relative and VELNORA_HOST_DIR "
         "names no BBS directory to take it from\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_door();
        for (const auto &[name, value] : c.vars)
            setenv_(name, value.c_str());
        std::string said = stderrof(fs::path(top) / "stderr", [] { whoson(); });
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(nodesource, c.source);
        if (c.source != src_dos) {
            EXPECT_STREQ(who[2], "Waiting for a caller");
        }
    }
}

// Each board's tree read at the first scan into the node table: a caller
// on a node with the board's activity mapped, a node with none idle and
// taking no message. Synchronet is found by its variables when the main
// work directory holds no whoson file; the others are named.
TEST_F(NodeData, EachBoardsTreeReadIntoTheNodeTable) {
    const struct {
        const char *what;
        std::function<void()> lay_out;
        std::int16_t source;
        int node;
        const char *who, *where;
        int idle; // a node with no caller
    } cases[] = {
        {"Synchronet, by its variables",
         [this] {
             synchronet({sbbsrec(0, 0, 0, 0), sbbsrec(3, 8, 1, 0)},
                        {"Ann Archer"});
         },
         src_synchronet, 2, "Ann Archer", "In A Door",
         3}, // past the end of node.dab: not configured
        {"Talisman",
         [this] {
             hostput("temp/2/node.use", "Ann Archer\nPosting a message\n");
             fs::create_directories(host / "temp" / "3");
             setenv_("VELNORA_HOST", "talisman");
             setenv_("VELNORA_HOST_DIR", (host / "temp").c_str());
         },
         src_talisman, 2, "Ann Archer", "Entering A message", 3},
        {"Mystic",
         [this] {
             hostput("data/chat4.dat",
                     mysticrec(true, "Bob", "Running a door", false, true));
             setenv_("VELNORA_HOST", "mystic");
             setenv_("VELNORA_HOST_DIR", (host / "data").c_str());
         },
         src_mystic, 4, "Bob", "In A Door", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        totalnodes = 8;
        c.lay_out();
        whoson();
        EXPECT_EQ(nodesource, c.source);
        EXPECT_STREQ(who[c.node], c.who);
        EXPECT_STREQ(where[c.node], c.where);
        EXPECT_STREQ(who[c.idle], "Waiting for a caller");
        EXPECT_EQ(nopage[c.idle], 1);
    }
}

} // namespace
