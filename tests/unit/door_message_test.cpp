// Node message sender: the page file it writes and the cases it refuses.
#include "common/tables.h"
#include "fakes/door_fixture.h"
#include "fakes/fake_kit.h"
#include "features/features.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Names node 3, so it matches only a send to that node. In a transcript <key> stands where a key
// was taken; the last one here is the wait after the confirmation, which is why the sending tests
// push one key beyond Enter.
const char confirmation[] =
    "<color 11,0><cls>\n\r\n\r\n\r\n\rYour message has been sent to Node 3\n\r"
    "If the caller is in a door,\n\rthey will not get your message till "
    "they exit the door.\n\rYou will need to exit this door before you can "
    "recieve a reply.\n\rPress any key to continue.\n\r<key>";

const char cannotwrite[] =
    "Cannot open file for output\n\rPress any key to continue\n\r<key>";

class Message : public DoorBoard {
  protected:
    // The base fixture comes first because the work directory is made inside its temporary tree,
    // and a fatal failure there stops this set-up too. With totalnodes at 4, node 5 is out of
    // range although its table entry is filled, and 'N' is the setting under which a node busy
    // entering a message is refused.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DoorBoard::SetUp());
        make_mwork();
        totalnodes = 4;
        message_allow = 'N';
        std::strcpy(username, "Sam Sender");
        for (int n = 1; n <= 8; ++n)
            std::strcpy(who[n], "Waiting for a caller");
        std::strcpy(who[3], "Rita Reader");
    }

    // The two zeros are fixed text, so the name has its three-digit form only for nodes 1 to 9.
    std::string page(int node) {
        return get("MWORK/page.00" + std::to_string(node));
    }
    bool haspage(int node) {
        return fs::exists(root / "MWORK" / ("page.00" + std::to_string(node)));
    }
};

TEST_F(Message, PageFileHoldsCutNameAndLine) {
    struct Case {
        const char *name;
        const char *expected;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQR: hi there\r\n\r"},
        {"ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQR: hi there\r\n\r"},
        {"Sam", "Sam: hi there\r\n\r"},
        {"", ": hi there\r\n\r"},
    };
    for (const auto &c : cases) {
        std::strcpy(username, c.name);
        sentmail[3] = 0;
        // A page the board has taken by emptying the file is filled.
        put("MWORK/page.003", "");
        fakekit::reset();
        fakekit::push_keys("hi there\r ");
        onlinemessage(3);
        EXPECT_EQ(page(3), c.expected) << c.name;
        EXPECT_EQ(sentmail[3], 1);
        EXPECT_EQ(fakekit::transcript(),
                  std::string("`green`Enter message to send to `bright "
                              "cyan`Rita Reader`green`:\n\r<color 15,0>"
                              "<key><key><key><key><key><key><key><key><key>"
                              "<input hi there>\n\r") +
                      confirmation);
    }
}

// page.00N holds one message, the board's until it takes it: a page over
// one not yet taken is refused, the node left free, and the file as it was.
TEST_F(Message, PageNotYetTakenIsNeverWrittenOver) {
    const std::string first = "Other Node: first message\r\n\r";
    const std::string refusal =
        "`green`Enter message to send to `bright cyan`Rita Reader`green`:\n\r"
        "<color 15,0><key><key><key><key><key><key><input "
        "hello>\n\r<cls>\n\r\n\r\n\r"
        "            Sorry, node 3 already has a message waiting.\n\r"
        "           Try again once its caller has seen it.\n\r"
        " \n\r\n\r                   Press any key to continue\n\r<key>";
    put("MWORK/page.003", first);
    fakekit::push_keys("hello\r ");
    onlinemessage(3);
    EXPECT_EQ(fakekit::transcript(), refusal);
    EXPECT_EQ(page(3), first);
    EXPECT_EQ(sentmail[3], 0);

    // Taken (deleted) by the board: the next try goes through.
    fs::remove(root / "MWORK" / "page.003");
    fakekit::reset();
    fakekit::push_keys("hello\r ");
    onlinemessage(3);
    EXPECT_EQ(page(3), "Sam Sender: hello\r\n\r");
    EXPECT_EQ(sentmail[3], 1);
}

// The caller's own name goes into the page as the board's other message
// paths send it: a control code in it (an ESC, a bell) as a blank.
TEST_F(Message, ControlCodesInTheSendersNameAreBlanked) {
    std::strcpy(username, "Ann\x1b[31mRED\x07Lee");
    fakekit::push_keys("hi\r ");
    onlinemessage(3);
    EXPECT_EQ(page(3), "Ann [31mRED Lee: hi\r\n\r");
}

// Only the control byte itself is dropped, so the printable rest of an escape sequence stays: ESC
// [2J leaves [2J. Nothing is put in place of a dropped byte, which is why b and z end up side by
// side.
TEST_F(Message, ControlCharactersNeverReachThePage) {
    // ESC, ^A, ^G and a CP437 byte are dropped at the prompt; Enter ends.
    fakekit::push_keys(std::string("a\x1b[2Jb\x01\x07\xc8z\r "));
    onlinemessage(3);
    EXPECT_EQ(page(3), "Sam Sender: a[2Jbz\r\n\r");
}

// Of 70 typed letters the first 61 are kept and nine are lost, yet Enter still ends the line. The
// cap counts the text alone, not the name and colon before it.
TEST_F(Message, CapsAtSixtyOneCharacters) {
    fakekit::push_keys(std::string(70, 'm') + "\r ");
    onlinemessage(3);
    EXPECT_EQ(page(3), "Sam Sender: " + std::string(61, 'm') + "\r\n\r");
}

TEST_F(Message, RefusalsLeaveNoTrace) {
    struct Case {
        const char *what;
        int node;
        int sent;
        const char *where3;
        char allow;
        const char *expected;
    } cases[] = {
        {"beyond totalnodes", 5, 0, "", 'N',
         "                 Node 5 is an invalid node number!\n\r"
         "                     Press any key to continue.\n\r<key>"},
        {"already sent", 3, 1, "", 'N',
         "                   Message already sent to node 3!\n\r"
         "             You must exit to the bbs to recieve a reply.\n\r<key>"},
        {"entering a message, any case", 3, 0, "ENTERING a MESSAGE", 'N',
         "<cls>\n\r\n\r\n\r"
         "            Sorry, you can not send an on-line message\n\r"
         "                while a user is Entering a message.\n\r"
         " \n\r\n\r                   Press any key to continue\n\r<key>"},
    };
    for (const auto &c : cases) {
        fakekit::reset();
        // Set to the value the case expects afterwards, so a refusal that marked the node as sent,
        // or cleared an earlier mark, would show.
        sentmail[c.node] = static_cast<std::int16_t>(c.sent);
        std::strcpy(where[3], c.where3);
        message_allow = c.allow;
        // One key is enough because a refusal comes before the message prompt; it answers the
        // closing wait.
        fakekit::push_keys(" ");
        onlinemessage(c.node);
        EXPECT_EQ(fakekit::transcript(), c.expected) << c.what;
        EXPECT_EQ(sentmail[c.node], c.sent) << c.what;
        EXPECT_FALSE(haspage(c.node)) << c.what;
    }
}

TEST_F(Message, EnteringAMessageOnlyRefusedWithCapitalN) {
    std::strcpy(where[3], "Entering A message");
    for (char allow : {'n', 'Y', '\0'}) {
        message_allow = allow;
        sentmail[3] = 0;
        fs::remove(root / "MWORK" / "page.003"); // the board took the last
        fakekit::reset();
        fakekit::push_keys("ok\r ");
        onlinemessage(3);
        EXPECT_EQ(page(3), "Sam Sender: ok\r\n\r") << allow;
        EXPECT_EQ(sentmail[3], 1);
    }
}

// Enter is the only key taken. An empty line returns without a confirmation or a key wait, and the
// node stays free for a later message.
TEST_F(Message, EmptyLineSendsNothing) {
    fakekit::push_keys("\r");
    onlinemessage(2);
    EXPECT_FALSE(haspage(2));
    EXPECT_EQ(sentmail[2], 0);
    EXPECT_EQ(fakekit::transcript(),
              "`green`Enter message to send to `bright cyan`Waiting for a "
              "caller`green`:\n\r<color 15,0><key><input >\n\r");
}

TEST_F(Message, FailedPageWriteIsNotASend) {
    struct Case {
        const char *what;
        void (*make)(const fs::path &);
    } cases[] = {
        {"page file is a directory",
         [](const fs::path &p) { fs::create_directory(p); }},
        {"page file leads to a full disk",
         [](const fs::path &p) { fs::create_symlink("/dev/full", p); }},
    };
    for (const auto &c : cases) {
        fs::path p = root / "MWORK" / "page.003";
        // Clears what the case before left, be it a directory or a link; remove_all takes away the
        // link itself and does not touch /dev/full.
        fs::remove_all(p);
        c.make(p);
        sentmail[3] = 0;
        fakekit::reset();
        fakekit::push_keys("hello\r ");
        onlinemessage(3);
        EXPECT_EQ(sentmail[3], 0) << c.what;
        const std::string &t = fakekit::transcript();
        // The echoed input and its line end are 15 characters, 13 and 2, so the comparison starts
        // right after them and covers everything that follows.
        EXPECT_EQ(t.substr(t.find("<input hello>\n\r") + 15), cannotwrite)
            << c.what;
    }
}

// The door running as another user than the board's, sharing a group with
// it (board 1234, door nobody, both in group 5678; no setgid directory):
// a page the board can read through its group stays readable to it. A page
// file the door may write is written over in place (owner, group and mode
// as they were); one it may only replace keeps its group.
TEST_F(Message, PageByAnotherUserStaysTheBoards) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    const struct {
        const char *what;
        mode_t mode;
        uid_t uid; // the page's owner afterwards
    } cases[] = {
        {"group may write it: written over in place", 0660, 1234},
        {"group may only read it: replaced, its group kept", 0640, 65534},
    };
    fs::path mwork = root / "MWORK";
    fs::path file = mwork / "page.003";
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    ASSERT_EQ(chown(mwork.c_str(), 0, 5678), 0);
    ASSERT_EQ(chmod(mwork.c_str(), 0770), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The board's own page file, emptied when it took the last page.
        put("MWORK/page.003", "");
        ASSERT_EQ(chown(file.c_str(), 1234, 5678), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        std::strcpy(msgtext, "hi");
        pid_t pid = fork();
        if (pid == 0) {
            gid_t shared = 5678;
            if (setgroups(1, &shared) != 0 || setgid(65534) != 0 ||
                setuid(65534) != 0)
                _exit(3);
            fakekit::push_keys(" ");
            _exit(sendmessage(3) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(page(3), "Sam Sender: hi\r\n\r");
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, 5678u);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        // Nothing else is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(mwork),
                                fs::directory_iterator{}),
                  1);
    }
}

} // namespace
