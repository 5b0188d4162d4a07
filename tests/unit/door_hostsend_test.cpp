// Node messages sent each board's way: appended to its message file with
// the target's flag set, refused where the board would refuse them (at the
// scan and again as the message goes), and taken back whole when the flag
// cannot be set.
#include "dos/host.h"
#include "fakes/node_hosts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// -- sending ---------------------------------------------------------------

// "hello" sent to `node`, which the door reports as not sent, saying
// `said`.
void sendhellofails(int node, const char *said) {
    fakekit::reset();
    fakekit::push_keys("hello\r ");
    onlinemessage(node);
    EXPECT_NE(fakekit::transcript().find(said), std::string::npos)
        << fakekit::transcript();
    EXPECT_EQ(fakekit::transcript().find("has been sent"), std::string::npos);
}

TEST_F(NodeData, SynchronetMessageAppendedAndFlagSet) {
    synchronet({sbbsrec(0, 0, 0, 0), sbbsrec(3, 8, 1, 0x0004)}, {"Ann Archer"});
    hostput("data/msgs/n002.msg", "earlier\r\n");
    whoson();
    fakekit::push_keys("hi there\r ");
    onlinemessage(2);
    EXPECT_EQ(hostget("data/msgs/n002.msg"),
              "earlier\r\n\aNode  3: Sam Sender sent you a message:\r\nhi "
              "there\r\n");
    Bytes dab = hostget("ctrl/node.dab");
    // Only the message flag changed, node 1 untouched.
    Bytes want = sbbsrec(0, 0, 0, 0) + sbbsrec(3, 8, 1, 0x0004 | NMSG);
    EXPECT_EQ(dab, want);
    EXPECT_EQ(sentmail[2], 1);
    EXPECT_NE(
        fakekit::transcript().find("Your message has been sent to Node 2"),
        std::string::npos);
    EXPECT_FALSE(fs::exists(root / "MWORK" / "page.002"));
}

TEST_F(NodeData, ControlBytesInTheSendersNameAreBlanked) {
    synchronet({sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
    std::strcpy(username, "Sam\x01R\x1b[2J\x7f");
    whoson();
    fakekit::push_keys("hi\r ");
    onlinemessage(1);
    EXPECT_EQ(hostget("data/msgs/n001.msg"),
              "\aNode  3: Sam R [2J  sent you a message:\r\nhi\r\n");
}

TEST_F(NodeData, SynchronetRefusesWhereTheHostWould) {
    const struct {
        const char *what;
        Bytes rec;
    } cases[] = {
        {"no caller", sbbsrec(0, 0, 0, 0)},
        {"quiet", sbbsrec(4, 0, 1, 0)},
        {"pages off", sbbsrec(3, 0, 1, POFF)},
        {"logging on", sbbsrec(1, 0, 1, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        totalnodes = 8;
        synchronet({sbbsrec(0, 0, 0, 0), c.rec}, {"Ann Archer"});
        whoson();
        fakekit::reset();
        fakekit::push_keys(" ");
        onlinemessage(2);
        EXPECT_EQ(fakekit::transcript(),
                  "<cls>\n\r\n\r\n\r            Sorry, node 2 can not "
                  "receive an on-line message.\n\r \n\r\n\r               "
                  "    Press any key to continue\n\r<key>");
        EXPECT_FALSE(fs::exists(host / "data" / "msgs" / "n002.msg"));
        EXPECT_EQ(hostget("ctrl/node.dab"), sbbsrec(0, 0, 0, 0) + c.rec);
        EXPECT_EQ(sentmail[2], 0);
    }
}

TEST_F(NodeData, EnteringAMessageRefusedFromTheMappedActivity) {
    synchronet({sbbsrec(3, 6, 1, 0)}, {"Ann Archer"});
    whoson();
    fakekit::push_keys(" ");
    onlinemessage(1);
    EXPECT_NE(fakekit::transcript().find("while a user is Entering a message."),
              std::string::npos)
        << fakekit::transcript();
    EXPECT_FALSE(fs::exists(host / "data" / "msgs" / "n001.msg"));
}

TEST_F(NodeData, SynchronetUnwritableFilesLeaveNothingBehind) {
    // Each breaks one of the host's files after the scan found the caller.
    const struct {
        const char *what;
        void (*breakit)(const fs::path &host);
        bool dabchecked; // node.dab still a file to compare
    } cases[] = {
        {"node.dab no longer a file",
         [](const fs::path &h) {
             fs::remove(h / "ctrl" / "node.dab");
             ASSERT_EQ(mkfifo((h / "ctrl" / "node.dab").c_str(), 0644), 0);
         },
         false},
        {"msgs not a directory",
         [](const fs::path &h) {
             fs::remove_all(h / "data" / "msgs");
             DosScratch::put(h / "data" / "msgs", "");
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        totalnodes = 8;
        synchronet({sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
        whoson();
        c.breakit(host);
        sendhellofails(1, "Cannot open file for output");
        EXPECT_FALSE(fs::is_regular_file(host / "data" / "msgs" / "n001.msg"));
        if (c.dabchecked) {
            EXPECT_EQ(hostget("ctrl/node.dab"), sbbsrec(3, 8, 1, 0));
        }
        EXPECT_EQ(sentmail[1], 0);
    }
}

// The board's own reader holding node 2's n002.msg while the door checks
// the record; as it lets go, it locks node 2's record in node.dab past the
// door's tries and does `then` (with n002.msg and node.dab open) before it
// ends. Meanwhile Sam Sender on node 3 sends "hello" to node 2. The
// reader's exit status (1: a lock it could not take).
template <typename F> int sendpastaheldrecord(const fs::path &host, F then) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int mf = open((host / "data/msgs/n002.msg").c_str(), O_RDWR | O_APPEND);
        int df = open((host / "ctrl/node.dab").c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (fcntl(mf, F_SETLK, &fl) != 0) _exit(1);
        (void)!write(ready[1], "x", 1);
        usleep(200 * 1000);
        struct flock rl {};
        rl.l_type = F_WRLCK;
        rl.l_whence = SEEK_SET;
        rl.l_start = 15;
        rl.l_len = 15;
        if (fcntl(df, F_SETLK, &rl) != 0) _exit(1);
        fl.l_type = F_UNLCK;
        fcntl(mf, F_SETLK, &fl);
        then(mf, df);
        _exit(0);
    }
    char x;
    EXPECT_EQ(read(ready[0], &x, 1), 1);
    fakekit::reset();
    od_control.node = 3;
    std::strcpy(username, "Sam Sender");
    fakekit::push_keys("hello\r ");
    onlinemessage(2);
    int status = -1;
    waitpid(pid, &status, 0);
    close(ready[0]);
    close(ready[1]);
    return status;
}

// The message is in n002.msg but the target's flag cannot be set: the
// board holds the record past the door's tries, or the caller has gone by
// then. The failure is reported and the file is as it was, so a second try
// does not leave the message twice.
TEST_F(NodeData, SynchronetMessageTakenBackWhenTheFlagCannotBeSet) {
    const struct {
        const char *what;
        bool holdrecord; // else the record is rewritten as a free node
        const char *said;
    } cases[] = {
        {"record held", true, "Cannot open file for output"},
        {"caller gone", false,
         "Sorry, node 2 can not receive an on-line message."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        synchronet_ann_with_a_message();
        ASSERT_EQ(nopage[2], 0);

        // As it lets go of n002.msg, the record is locked (and, for a
        // caller who has gone, rewritten) for longer than the door tries.
        int status = sendpastaheldrecord(host, [&c](int, int df) {
            if (c.holdrecord) {
                usleep(1500 * 1000);
            } else {
                Bytes wfc = sbbsrec(0, 0, 0, 0);
                (void)!pwrite(df, wfc.data(), wfc.size(), 15);
                usleep(50 * 1000);
            }
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_NE(fakekit::transcript().find(c.said), std::string::npos)
            << fakekit::transcript();
        EXPECT_EQ(hostget("data/msgs/n002.msg"), "earlier\r\n");
        EXPECT_EQ(sentmail[2], 0);
        // Nothing of the door's in the record either.
        Bytes rec = hostget("ctrl/node.dab").substr(15);
        EXPECT_EQ(rec,
                  c.holdrecord ? sbbsrec(3, 8, 1, 0) : sbbsrec(0, 0, 0, 0));
    }
}

// The message is taken back only while it is still the end of n002.msg:
// the board may have read and emptied the file, or another sender added to
// it, while the door waited for the record. Either is left as it is.
TEST_F(NodeData, SynchronetTakeBackLeavesAFileChangedSince) {
    const struct {
        const char *what;
        Bytes other;   // written over the file after the door's message
        bool truncate; // the board's reader emptied the file first
        Bytes after;   // n002.msg at the end
    } cases[] = {
        {"another sender's message after ours", "other door\r\n", false, ""},
        {"the board read and emptied it", "", true, ""},
        {"emptied, then a shorter message", "x\r\n", true, "x\r\n"},
    };
    const Bytes ours = "\aNode  3: Sam Sender sent you a message:\r\nhello\r\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        synchronet_ann_with_a_message();
        ASSERT_EQ(nopage[2], 0);

        // As it lets go of n002.msg, the board's reader locks the record
        // past the door's tries, and changes n002.msg as soon as the door's
        // message is in it.
        fs::path msg = host / "data/msgs/n002.msg";
        int status = sendpastaheldrecord(host, [&](int mf, int) {
            struct stat st {};
            for (int i = 0; i < 3000; ++i) {
                if (stat(msg.c_str(), &st) == 0 && st.st_size > 9) break;
                usleep(1000);
            }
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fcntl(mf, F_SETLKW, &fl);
            if (c.truncate) (void)!ftruncate(mf, 0);
            (void)!write(mf, c.other.data(), c.other.size());
            fl.l_type = F_UNLCK;
            fcntl(mf, F_SETLK, &fl);
            usleep(1000 * 1000);
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_NE(fakekit::transcript().find("Cannot open file for output"),
                  std::string::npos);
        Bytes want = c.truncate ? c.after : "earlier\r\n" + ours + c.other;
        EXPECT_EQ(hostget("data/msgs/n002.msg"), want);
    }
}

// The board's own check, made again as the message goes: a caller who
// turned messages off, or left, while the sender was typing gets nothing,
// though the scan before said they would take it.
TEST_F(NodeData, TheBoardsRefusalIsCheckedAgainAtSendTime) {
    const struct {
        const char *what;
        const char *kind;
        Bytes before, after; // the target's record at the scan, at the send
    } cases[] = {
        {"Synchronet pages turned off", "synchronet", sbbsrec(3, 8, 1, 0),
         sbbsrec(3, 8, 1, POFF)},
        {"Synchronet caller gone", "synchronet", sbbsrec(3, 8, 1, 0),
         sbbsrec(0, 0, 0, 0)},
        {"Synchronet caller gone quiet", "synchronet", sbbsrec(3, 8, 1, 0),
         sbbsrec(4, 8, 1, 0)},
        {"WWIV messages turned off", "wwiv", wwivrec(1, ONLINE | MSGAVAIL, 3),
         wwivrec(1, ONLINE, 3)},
        {"WWIV caller gone invisible", "wwiv", wwivrec(1, ONLINE | MSGAVAIL, 3),
         wwivrec(1, ONLINE | MSGAVAIL | INVIS, 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        totalnodes = 8;
        fs::path record;
        off_t at;
        if (std::strcmp(c.kind, "synchronet") == 0) {
            synchronet({sbbsrec(0, 0, 0, 0), c.before}, {"Ann Archer"});
            record = host / "ctrl/node.dab";
            at = 15;
        } else {
            wwiv(wwivrec(0, 0, 65535) + c.before, {{"ANN ARCHER", 1}});
            fs::create_directories(host / "e/2/scratch");
            record = host / "data/instance.dat";
            at = 200;
        }
        whoson();
        ASSERT_EQ(nopage[2], 0);
        // Changed by the board after the scan, before the line is sent.
        int fd = open(record.c_str(), O_RDWR);
        ASSERT_EQ(pwrite(fd, c.after.data(), c.after.size(), at),
                  static_cast<ssize_t>(c.after.size()));
        close(fd);
        // The board's own refusal, as the menu would have given it.
        sendhellofails(2, "Sorry, node 2 can not receive an on-line message.");
        EXPECT_EQ(fakekit::transcript().find("Cannot open file"),
                  std::string::npos);
        EXPECT_EQ(sentmail[2], 0);
        if (std::strcmp(c.kind, "synchronet") == 0) {
            EXPECT_FALSE(fs::exists(host / "data/msgs/n002.msg"));
            EXPECT_EQ(hostget("ctrl/node.dab"), sbbsrec(0, 0, 0, 0) + c.after);
        } else {
            EXPECT_TRUE(fs::is_empty(host / "e/2/scratch"));
        }
    }
}

TEST_F(NodeData, WwivMessageLinkedToTheFirstFreeName) {
    wwiv(wwivrec(1, ONLINE | MSGAVAIL, 3) + wwivrec(2, ONLINE, 3),
         {{"ANN ARCHER", 1}, {"SAM", 9}});
    hostput("e/1/scratch/msg0.json", "{}");
    fs::create_directories(host / "e" / "2" / "scratch");
    std::strcpy(od_control.user_name, "Sam");
    whoson();
    fakekit::push_keys("hi\r ");
    onlinemessage(1);
    Bytes json = hostget("e/1/scratch/msg1.json");
    const std::string head =
        "{\"message_type\":\"user\",\"from_instance\":3,\"from_user\":9,"
        "\"dest_inst\":1,\"daten\":";
    EXPECT_EQ(json.substr(0, head.size()), head);
    EXPECT_NE(json.find("\"message\":\"Sam Sender: hi\"}"), std::string::npos)
        << json;
    EXPECT_EQ(hostget("e/1/scratch/msg0.json"), "{}");
    // Nothing else is left in the scratch directory.
    int files = 0;
    for (const auto &e : fs::directory_iterator(host / "e" / "1" / "scratch")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2);

    // Instance 2 takes no messages: refused, nothing written.
    fakekit::reset();
    fakekit::push_keys(" ");
    onlinemessage(2);
    EXPECT_NE(fakekit::transcript().find("can not receive"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(host / "e" / "2" / "scratch"));
}

// WWIV's config.json names its directories relative to the BBS directory;
// given that way, they are found there and not beside the door.
TEST_F(NodeData, WwivRelativeDirectoriesUnderTheBbsDirectory) {
    const struct {
        const char *what;
        const char *data, *scratch; // settings; null: unset
        fs::path datadir, msgdir;   // under the host tree
    } cases[] = {
        {"defaults", nullptr, nullptr, "data", "e/1/scratch"},
        {"relative", "dat", "spool/%n", "dat", "spool/1"},
        {"absolute", "ABS/dat", "ABS/tmp%n", "dat", "tmp1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        totalnodes = 8;
        std::strcpy(username, "Sam Sender");
        Bytes dat(100, '\0');
        dat += wwivrec(1, ONLINE | MSGAVAIL, 3);
        hostput(c.datadir / "instance.dat", dat);
        hostput(c.datadir / "names.lst", wwivnames({{"ANN ARCHER", 1}}));
        fs::create_directories(host / c.msgdir);
        auto setting = [&](const char *v) -> std::string {
            if (v == nullptr) return "";
            std::string s = v;
            if (s.rfind("ABS/", 0) == 0) s = (host / s.substr(4)).string();
            return s;
        };
        std::string d = setting(c.data), s = setting(c.scratch);
        EnvVar h("VELNORA_HOST", "wwiv");
        EnvVar r("VELNORA_HOST_DIR", host.c_str());
        EnvVar ed("VELNORA_WWIV_DATA", c.data ? d.c_str() : nullptr);
        EnvVar es("VELNORA_WWIV_SCRATCH", c.scratch ? s.c_str() : nullptr);
        whoson();
        EXPECT_STREQ(who[1], "ANN ARCHER");
        fakekit::reset();
        fakekit::push_keys("hi\r ");
        onlinemessage(1);
        EXPECT_NE(hostget(c.msgdir / "msg0.json").find("Sam Sender: hi"),
                  std::string::npos)
            << fakekit::transcript();
    }
}

TEST_F(NodeData, TalismanMessagesAppendedWhole) {
    hostput("temp/2/node.use", "Ann Archer\nMain Menu\n");
    setenv_("VELNORA_HOST", "talisman");
    setenv_("VELNORA_HOST_DIR", (host / "temp").c_str());
    whoson();
    fakekit::push_keys("one\r ");
    onlinemessage(2);
    std::strcpy(username, "Second Sender With A Long Name");
    sentmail[2] = 0;
    fakekit::push_keys("two\r ");
    onlinemessage(2);
    EXPECT_EQ(hostget("temp/2/node.msg"),
              "|14Message from |15Sam Sender |14on Node 3|08:|07\r\n\r\none"
              "\r\n\r\n|14Message from |15Second Sender With |14on Node "
              "3|08:|07\r\n\r\ntwo\r\n\r\n");
    // The caller has gone since the scan: nothing sent, reported.
    fs::remove(host / "temp" / "2" / "node.use");
    sentmail[2] = 0;
    fakekit::reset();
    fakekit::push_keys("three\r ");
    onlinemessage(2);
    EXPECT_NE(fakekit::transcript().find(
                  "Sorry, node 2 can not receive an on-line message."),
              std::string::npos);
    EXPECT_EQ(hostget("temp/2/node.msg").find("three"), std::string::npos);
}

TEST_F(NodeData, MysticTakesNoMessages) {
    hostput("data/chat1.dat", mysticrec(true, "Bob", "Main menu", false, true));
    setenv_("VELNORA_HOST", "mystic");
    setenv_("VELNORA_HOST_DIR", (host / "data").c_str());
    whoson();
    fakekit::push_keys(" ");
    onlinemessage(1);
    EXPECT_NE(fakekit::transcript().find("can not receive"), std::string::npos);
    EXPECT_EQ(fs::directory_iterator(host / "data")->path().filename(),
              "chat1.dat");
}

// A lock the filesystem will not take at all (no lock service on a network
// mount, locks not supported) is no busy lock: the file is named on
// standard error (once), and the message it guarded is not reported sent
// and leaves nothing behind.
TEST_F(NodeData, RefusedLockIsNamedAndTheMessageNotSent) {
    synchronet({sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
    whoson();
    std::string dab = (host / "ctrl" / "node.dab").string();
    struct Case {
        const char *what;
        int err;
        bool named; // said on standard error this time
    } cases[] = {{"no lock service", ENOLCK, true},
                 {"not supported, the same file again", EOPNOTSUPP, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        static int refusal;
        refusal = c.err;
        dos_host().lock = [](int, int, struct flock *) {
            errno = refusal;
            return -1;
        };
        testing::internal::CaptureStderr();
        sendhellofails(1, "Cannot open file for output");
        std::string said = testing::internal::GetCapturedStderr();
        dos_host() = dos_system_host();
        std::string line = "velnora: " + dab + ": the lock was refused (" +
                           std::strerror(c.err) + ")\n";
        EXPECT_EQ(said, c.named ? line : "");
        EXPECT_FALSE(fs::exists(host / "data" / "msgs" / "n001.msg"));
        EXPECT_EQ(hostget("ctrl/node.dab"), sbbsrec(3, 8, 1, 0));
        EXPECT_EQ(sentmail[1], 0);
    }
}

} // namespace
