// Other boards' node data: the record readers of Synchronet, WWIV,
// Talisman and Mystic into the who/where tables, the choice of board, and
// node messages sent each board's way.
#include "door/door.h"
#include "dos/dos.h"
#include "dos/host.h"
#include "fakes/door_fixture.h"
#include "fakes/fake_kit.h"
#include "hostdata/nodedata.h"
#include "kit/doorkit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

// Stores the low 16 bits of v with the low byte first: 0x1234 at offset 9 becomes 0x34 at 9 and
// 0x12 at 10. The buffer must already reach at + 1, since indexing does not grow the string, so
// the builders below size their record before calling this.
void put16(Bytes &b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
// Gives the record readers a byte view into the string's own storage, without a copy. The pointer
// holds only while the string is alive and unchanged, and it carries no length, so the size is
// passed beside it. The tests also pass a smaller size on purpose, to stand for a record cut
// short.
const unsigned char *u(const Bytes &b) {
    return reinterpret_cast<const unsigned char *>(b.data());
}

// Synchronet node.dab record.
Bytes sbbsrec(unsigned status, unsigned action, unsigned user, unsigned misc,
              unsigned aux = 0x1234) {
    // Fifteen bytes is also the stride of node.dab here: node 1 starts at 0 and node 2 at 15, the
    // offset the locking tests use. The default aux is nonzero, which makes action 8 read as being
    // inside a door; with aux 0 the same action reads as the external programs menu.
    Bytes r(15, '\0');
    r[0] = static_cast<char>(status);
    r[1] = 7; // errors: not read
    r[2] = static_cast<char>(action);
    put16(r, 3, user);
    put16(r, 5, 0xffff);
    put16(r, 7, misc);
    put16(r, 9, aux);
    return r;
}
// name.dat record: 25 bytes ETX-padded, CR LF.
Bytes sbbsname(const std::string &name) {
    // The text field is 25 bytes, so a longer name is cut, and a name of exactly 25 has no ETX
    // after it: a reader must stop at the field's end as well as at the first ETX. An empty name
    // is 25 ETX bytes, which the reader takes as no name at all.
    Bytes r(27, '\x03');
    std::memcpy(r.data(), name.data(), std::min<std::size_t>(name.size(), 25));
    r[25] = '\r';
    r[26] = '\n';
    return r;
}
// Fixed 128-byte text record, padded with zeros. Text of 128 bytes or more fills it with no
// terminator, so its length has to come from the record size and not from a search for the zero.
Bytes sbbsext(const std::string &text) {
    Bytes r(128, '\0');
    std::memcpy(r.data(), text.data(), std::min<std::size_t>(text.size(), 128));
    return r;
}

// Bits of the 16-bit misc word at offset 7, as masks 0x0001, 0x0010, 0x0800 and 0x1000. NMSG is
// the one the door itself sets after leaving a message; the other three are only read, and change
// the name shown, whether the node takes messages, and where the activity text comes from.
constexpr unsigned ANON = 1, POFF = 1 << 4, NMSG = 1 << 11, EXT = 1 << 12;

// WWIV instance.dat record.
Bytes wwivrec(unsigned user, unsigned flags, unsigned loc) {
    // An instance record is 100 bytes and the file's header is given the same size, so instance n
    // starts at n * 100: instance 1 at 100, instance 2 at 200. Tests that rewrite instance 2 in
    // place rely on that offset. A user of 0xffff is the bit pattern of -1 in a signed 16-bit
    // field.
    Bytes r(100, '\0');
    put16(r, 0, 1);
    put16(r, 2, user);
    put16(r, 4, flags);
    put16(r, 6, loc);
    return r;
}
// Each user takes 33 bytes: 31 for the name, zero padded, then the user number in two bytes at
// offset 31. The number is stored and not implied by position, so a list may have gaps, such as
// users 1 and 9 side by side. A name of 31 bytes has no zero after it.
Bytes wwivnames(const std::vector<std::pair<std::string, unsigned>> &users) {
    Bytes b;
    for (const auto &[name, number] : users) {
        Bytes r(33, '\0');
        std::memcpy(r.data(), name.data(),
                    std::min<std::size_t>(name.size(), 31));
        put16(r, 31, number);
        b += r;
    }
    return b;
}
// Flag bits of the word at offset 4. A node that can be sent to needs ONLINE and MSGAVAIL together
// (value 3); adding INVIS (value 7) makes the node show as idle whatever the other two say.
constexpr unsigned ONLINE = 1, MSGAVAIL = 2, INVIS = 4;

// Mystic chat<N>.dat record.
Bytes mysticrec(bool active, const std::string &name, const std::string &action,
                bool invisible, bool available) {
    // Both texts are stored as a length byte followed by a fixed field: the name's length at 1 and
    // its 30 bytes at 2 to 31, the action's length at 32 and its 80 bytes at 33 to 112. Nothing is
    // cut here, so callers must keep within 30 and 80 bytes or the text runs into the next field.
    Bytes r(117, '\0');
    r[0] = active;
    r[1] = static_cast<char>(name.size());
    std::memcpy(r.data() + 2, name.data(), name.size());
    r[32] = static_cast<char>(action.size());
    std::memcpy(r.data() + 33, action.data(), action.size());
    r[113] = invisible;
    r[114] = available;
    return r;
}

// An environment variable set (or unset) for one test and put back after.
class EnvVar {
  public:
    EnvVar(const char *name, const char *value) : name_(name) {
        // The old value is copied before anything is changed, because the pointer from getenv may
        // stop being valid once setenv or unsetenv runs. When the variable was not set, old_ stays
        // without a value.
        if (const char *old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back what was in force when this object was made, which need not be what the process
    // started with. A variable that was set but empty comes back as empty, and one that was absent
    // is removed again.
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would run the destructor's restore a second time, at some later moment, and could
    // undo a setting made in between.
    EnvVar(const EnvVar &) = delete;
    EnvVar &operator=(const EnvVar &) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object. A string literal does.
    const char *name_;
    // Tells apart a variable that was absent (no value) from one set to the empty string.
    std::optional<std::string> old_;
};

// Fixture for scans and sends against another board's files. The usual DoorBoard tree holds the
// door's own work directory, and a second tree under `host` plays the other board. Tests fill
// `host`, name it through the environment, call whoson() to fill the tables, and then send with
// onlinemessage(), which depends on what that scan left behind.
class NodeData : public DoorBoard {
  protected:
    fs::path host; // the other board's tree
    // Settings that last as long as they stay in this list; dropping an entry undoes it. They are
    // held by pointer because an EnvVar can be neither copied nor moved.
    std::vector<std::unique_ptr<EnvVar>> env;

    // A fatal failure in the base set-up returns at once, so the paths below are not built on a
    // missing scratch directory. The work directory is made before any scan.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DoorBoard::SetUp());
        make_mwork();
        host = fs::path(top) / "host";
        fs::create_directories(host);
        // Whatever the developer's shell has, these tests set their own.
        for (const char *v :
             {"VELNORA_HOST", "VELNORA_HOST_DIR", "SBBSCTRL", "SBBSDATA",
              "VELNORA_WWIV_DATA", "VELNORA_WWIV_SCRATCH"})
            setenv_(v, nullptr);
        // The values the expected texts depend on: the sender sits on node 3, so messages read
        // "Node  3" or "from_instance":3, and the name is Sam Sender. Capital N in message_allow
        // turns on the refusal for a caller who is entering a message.
        totalnodes = 8;
        message_allow = 'N';
        od_control.node = 3;
        std::strcpy(username, "Sam Sender");
    }
    // Emptying the list here runs the EnvVar destructors at the end of the test body, ahead of the
    // base class's own clean-up, and not later when the fixture's members are destroyed.
    void TearDown() override {
        env.clear();
        DoorBoard::TearDown();
    }
    // Sets a variable until `env` is cleared, or removes it when value is null. The value is
    // handed to the system's environment, which copies it, so a temporary string's c_str() is fine
    // here. For a setting that should last one loop turn, the tests use a local EnvVar.
    void setenv_(const char *name, const char *value) {
        env.push_back(std::make_unique<EnvVar>(name, value));
    }
    // The path must be relative: joining an absolute one to `host` would drop `host` and write to
    // that absolute path.
    void hostput(const fs::path &rel, const Bytes &bytes) {
        DosScratch::put(host / rel, bytes);
    }
    Bytes hostget(const fs::path &rel) { return DosScratch::get(host / rel); }

    // A Synchronet tree with `recs` as nodes 1.., users named 1..
    void synchronet(const std::vector<Bytes> &recs,
                    const std::vector<std::string> &names) {
        // Records are joined with nothing between them, so a node's number and a user's number
        // come from position alone. A node record with user 1 gets the first name in `names`,
        // whichever node it is on.
        Bytes dab, users;
        for (const Bytes &r : recs)
            dab += r;
        for (const std::string &n : names)
            users += sbbsname(n);
        hostput("ctrl/node.dab", dab);
        hostput("data/user/name.dat", users);
        // The message directory is part of a whole tree: a send creates n00N.msg inside it, and
        // one test shows a send failing when something else stands in its place.
        fs::create_directories(host / "data" / "msgs");
        // VELNORA_HOST is left alone, so these two variables by themselves have to lead the door
        // to this board.
        setenv_("SBBSCTRL", (host / "ctrl").c_str());
        setenv_("SBBSDATA", (host / "data").c_str());
    }

    // Eight nodes, Ann Archer on node 2 with an earlier message waiting in
    // her message file, and the nodes scanned: where the take-back cases
    // start.
    void synchronet_ann_with_a_message() {
        // The order matters: the tables are reset, the tree rebuilt, and the scan run last, when
        // files and variables are in place. Node 2's record begins at byte 15 with misc 0, so a
        // message flag that was set and not taken back would show in a comparison with the same
        // record.
        reset_door_state();
        make_mwork();
        totalnodes = 8;
        fs::remove_all(host);
        synchronet({sbbsrec(0, 0, 0, 0), sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
        hostput("data/msgs/n002.msg", "earlier\r\n");
        whoson();
    }

    // A fresh door and an empty host tree, with no host named in the
    // environment.
    void fresh_host() {
        // Used at the top of loops, where a file or variable left from the last case could choose
        // the board for the next one. The list is cleared first, which undoes the last case's
        // settings, and then the variables that name a board are removed again. Callers build the
        // new tree and settings after this.
        reset_door_state();
        make_mwork();
        fs::remove_all(host);
        env.clear();
        for (const char *v :
             {"VELNORA_HOST", "VELNORA_HOST_DIR", "SBBSCTRL", "SBBSDATA"})
            setenv_(v, nullptr);
    }

    // A WWIV tree: instance.dat with `recs` after its header, names.lst
    // with `users`, and the environment naming it.
    void wwiv(const Bytes &recs,
              const std::vector<std::pair<std::string, unsigned>> &users) {
        // The first 100 zero bytes stand for the file's header, which puts recs[0..99] at instance
        // 1. VELNORA_HOST_DIR names the BBS directory itself; with no data directory set, the door
        // looks for both files in `data` under it.
        Bytes dat(100, '\0');
        dat += recs;
        hostput("data/instance.dat", dat);
        hostput("data/names.lst", wwivnames(users));
        setenv_("VELNORA_HOST", "wwiv");
        setenv_("VELNORA_HOST_DIR", host.c_str());
    }
};

// -- Synchronet -------------------------------------------------------

TEST(SbbsRecord, StatusActionAndFlagsToTheNodeTable) {
    // The status is looked at before the action: status 4 with action 8 still shows an idle node.
    // For a caller who is on, a known action gives one of the door's phrases, and custom text
    // counts only with the EXT flag and is itself matched against those phrases. A nopage of 1
    // means the node takes no message, which POFF also brings about without hiding the caller.
    const struct {
        const char *what;
        Bytes rec;
        std::string name, ext;
        const char *who, *where;
        int nopage;
    } cases[] = {
        {"waiting", sbbsrec(0, 0, 0, 0), "", "", "Waiting for a caller", "", 1},
        {"posting", sbbsrec(3, 6, 1, 0), "Ann Archer", "", "Ann Archer",
         "Entering A message", 0},
        {"sending mail", sbbsrec(3, 3, 1, 0), "Ann", "", "Ann",
         "Entering A message", 0},
        {"auto-message", sbbsrec(3, 7, 1, 0), "Ann", "", "Ann",
         "Entering A message", 0},
        {"in a door", sbbsrec(3, 8, 1, 0), "Bob", "", "Bob", "In A Door", 0},
        {"in the first door", sbbsrec(3, 8, 1, 0, 1), "Bob", "", "Bob",
         "In A Door", 0},
        {"at the external programs menu", sbbsrec(3, 8, 1, 0, 0), "Bob", "",
         "Bob", "at external program menu", 0},
        {"main menu", sbbsrec(3, 0, 1, 0), "Bob", "", "Bob", "Looking Around",
         0},
        {"downloading", sbbsrec(3, 11, 1, 0), "Bob", "", "Bob",
         "Transferring Files", 0},
        {"multinode chat", sbbsrec(3, 17, 1, 0), "Bob", "", "Bob", "Group Chat",
         0},
        {"private chat", sbbsrec(3, 22, 1, 0), "Bob", "", "Bob", "Node Chat",
         0},
        {"paging", sbbsrec(3, 23, 1, 0), "Bob", "", "Bob",
         "Waiting For Node Chat", 0},
        {"host's word", sbbsrec(3, 1, 1, 0), "Bob", "", "Bob",
         "reading messages", 0},
        {"unknown action", sbbsrec(3, 200, 1, 0), "Bob", "", "Bob", "", 0},
        {"anonymous", sbbsrec(3, 0, 1, ANON), "Cy Cipher", "", "UNKNOWN USER",
         "Looking Around", 0},
        {"quiet is shown as a caller sees it", sbbsrec(4, 8, 1, 0), "Dee", "",
         "Waiting for a caller", "", 1},
        {"pages off", sbbsrec(3, 11, 1, POFF), "Finn", "", "Finn",
         "Transferring Files", 1},
        {"custom text", sbbsrec(3, 25, 1, EXT), "Eve", "playing in the arcade",
         "Eve", "playing in the arcade", 0},
        {"custom text mapped", sbbsrec(3, 25, 1, EXT), "Eve",
         "posting in the forum", "Eve", "Entering A message", 0},
        {"door text beats custom text", sbbsrec(3, 8, 1, EXT), "Eve",
         "playing LORD", "Eve", "In A Door", 0},
        {"custom text cut to the column", sbbsrec(3, 25, 1, EXT), "Eve",
         std::string(100, 'w'), "Eve", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwww", 0},
        {"custom flag, empty text", sbbsrec(3, 1, 1, EXT), "Eve", "", "Eve",
         "reading messages", 0},
        {"offline", sbbsrec(5, 0, 0, 0), "", "", "Offline", "", 1},
        {"logging on", sbbsrec(1, 0, 1, 0), "", "", "Logging on", "", 1},
        {"unknown status", sbbsrec(99, 0, 1, 0), "", "", "Waiting for a caller",
         "", 1},
        {"deleted user", sbbsrec(3, 0, 0, 0), "", "", "UNKNOWN USER",
         "Looking Around", 0},
        {"name fills its 25 bytes", sbbsrec(3, 0, 1, 0),
         "ABCDEFGHIJKLMNOPQRSTUVWXY", "", "ABCDEFGHIJKLMNOPQRSTUVWXY",
         "Looking Around", 0},
        {"controls and backquotes blanked", sbbsrec(3, 0, 1, 0),
         "A\x1b[2J`red`", "", "A [2J red", "Looking Around", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_door_state();
        // Old text is planted first, so a case expecting an empty `where` proves that the reader
        // clears the column and does not merely leave it alone.
        std::strcpy(where[2], "earlier");
        // Built as named variables and not inside the call, because u() returns a pointer into
        // them that must last through sbbsnode(). In the last row the closing backquote becomes a
        // blank at the end of the name, and the expected text shows that it is trimmed.
        Bytes name = sbbsname(c.name), ext = sbbsext(c.ext);
        sbbsnode(2, u(c.rec), c.rec.size(), u(name), name.size(), u(ext),
                 ext.size());
        EXPECT_STREQ(who[2], c.who);
        EXPECT_STREQ(where[2], c.where);
        EXPECT_EQ(nopage[2], c.nopage);
    }
}

// One byte short of 15 makes the node idle and closed to messages. A name record of 20 bytes loses
// only the name: the activity still comes from the node record. sbbsuser() answers 0 both for a
// short record and for a node with nobody on it, even when a user number (5 here) is still in the
// bytes.
TEST(SbbsRecord, ShortRecordsAndMissingNamesAreNoCaller) {
    reset_door_state();
    Bytes rec = sbbsrec(3, 8, 1, 0);
    Bytes name = sbbsname("Ann");
    sbbsnode(1, u(rec), 14, u(name), name.size(), nullptr, 0);
    EXPECT_STREQ(who[1], "Waiting for a caller");
    EXPECT_EQ(nopage[1], 1);
    // A name record cut short names nobody.
    sbbsnode(1, u(rec), rec.size(), u(name), 20, nullptr, 0);
    EXPECT_STREQ(who[1], "UNKNOWN USER");
    EXPECT_STREQ(where[1], "In A Door");
    EXPECT_EQ(sbbsuser(u(rec), rec.size()), 1u);
    EXPECT_EQ(sbbsuser(u(rec), 14), 0u);
    Bytes wfc = sbbsrec(0, 0, 5, 0);
    EXPECT_EQ(sbbsuser(u(wfc), wfc.size()), 0u);
}

TEST(SbbsRecord, MessageReadsAsTheHostsOwn) {
    // The return value is the text's length, which is what builds the string compared here. The
    // node number is padded to two places, so 3 gives "Node  3" and 12 gives "Node 12". An empty
    // sender leaves its place empty, with a blank on either side.
    char out[256];
    std::size_t n = sbbsformat(out, sizeof out, 3, "Sam Sender", "hi there");
    EXPECT_EQ(std::string(out, n),
              "\aNode  3: Sam Sender sent you a message:\r\nhi there\r\n");
    n = sbbsformat(out, sizeof out, 12, "", "x");
    EXPECT_EQ(std::string(out, n), "\aNode 12:  sent you a message:\r\nx\r\n");
}

// -- WWIV ---------------------------------------------------------------

TEST(WwivRecord, FlagsAndLocationsToTheNodeTable) {
    Bytes names = wwivnames({{"ANN ARCHER", 1}, {"BOB BYTE", 2}});
    // Visibility is settled first: no ONLINE flag, an INVIS flag, a user below 1 or location 65535
    // shows an idle node. After that the location picks a phrase, with "Online" for one that has
    // none, such as 77. Missing MSGAVAIL keeps the caller on show and only sets nopage. User 9 is
    // not in the two-name list, hence "UNKNOWN USER".
    const struct {
        const char *what;
        Bytes rec;
        const char *who, *where;
        int nopage;
    } cases[] = {
        {"waiting", wwivrec(0, 0, 65535), "Waiting for a caller", "", 1},
        {"online at WFC", wwivrec(1, ONLINE, 65535), "Waiting for a caller", "",
         1},
        {"posting", wwivrec(1, ONLINE | MSGAVAIL, 39), "ANN ARCHER",
         "Entering A message", 0},
        {"email", wwivrec(1, ONLINE | MSGAVAIL, 2), "ANN ARCHER",
         "Entering A message", 0},
        {"chains", wwivrec(2, ONLINE | MSGAVAIL, 5), "BOB BYTE", "In A Door",
         0},
        {"main menu", wwivrec(2, ONLINE | MSGAVAIL, 3), "BOB BYTE",
         "Looking Around", 0},
        {"uploading", wwivrec(2, ONLINE | MSGAVAIL, 43), "BOB BYTE",
         "Transferring Files", 0},
        {"chat channel", wwivrec(2, ONLINE | MSGAVAIL, 5009), "BOB BYTE",
         "Group Chat", 0},
        {"reading mail", wwivrec(2, ONLINE | MSGAVAIL, 41), "BOB BYTE",
         "Reading Email", 0},
        {"other location", wwivrec(2, ONLINE | MSGAVAIL, 77), "BOB BYTE",
         "Online", 0},
        {"no messages", wwivrec(2, ONLINE, 3), "BOB BYTE", "Looking Around", 1},
        {"invisible", wwivrec(2, ONLINE | MSGAVAIL | INVIS, 3),
         "Waiting for a caller", "", 1},
        {"not in names.lst", wwivrec(9, ONLINE | MSGAVAIL, 3), "UNKNOWN USER",
         "Looking Around", 0},
        {"negative user", wwivrec(0xffff, ONLINE | MSGAVAIL, 3),
         "Waiting for a caller", "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_door_state();
        wwivnode(4, u(c.rec), c.rec.size(), u(names), names.size());
        EXPECT_STREQ(who[4], c.who);
        EXPECT_STREQ(where[4], c.where);
        EXPECT_EQ(nopage[4], c.nopage);
    }
    // The same record that would show ANN ARCHER is passed as 99 bytes of its 100, and has to read
    // as an idle node.
    Bytes rec = wwivrec(1, ONLINE | MSGAVAIL, 3);
    reset_door_state();
    wwivnode(4, u(rec), 99, u(names), names.size());
    EXPECT_STREQ(who[4], "Waiting for a caller");
}

TEST(WwivRecord, NamesFoundWithoutRegardToCase) {
    // The whole name has to match: "BO" is a prefix of two entries and "Bob Bytes" is one letter
    // too long, and both give 0, the answer for not found. "BOB" must reach user 7 and not stop at
    // BOB BYTE, user 2. In the last check the second record needs bytes 33 to 65, and a size of 65
    // leaves out its final byte.
    Bytes names = wwivnames({{"ANN ARCHER", 1}, {"BOB BYTE", 2}, {"BOB", 7}});
    const struct {
        const char *name;
        unsigned user;
    } cases[] = {
        {"Bob Byte", 2}, {"ann archer", 1}, {"BOB", 7},
        {"BO", 0},       {"", 0},           {"Bob Bytes", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wwivfind(u(names), names.size(), c.name), c.user) << c.name;
    // A record cut short is not read.
    EXPECT_EQ(wwivfind(u(names), 33 + 32, "BOB BYTE"), 0u);
}

TEST(WwivRecord, MessageIsOneJsonObjectEscaped) {
    char out[1024];
    std::size_t n = wwivformat(out, sizeof out, 3, 7, 2, 1766500000,
                               "Sam \"S\" \\", "hi\x01 there\x80");
    EXPECT_EQ(std::string(out, n),
              "{\"message_type\":\"user\",\"from_instance\":3,\"from_user\":7,"
              "\"dest_inst\":2,\"daten\":1766500000,\"message\":"
              "\"Sam \\\"S\\\" \\\\: hi\\u0001 there?\"}\n");
    // Too small a buffer: the length it needs, nothing written past it.
    char small[8] = "keep";
    // The length returned is larger than the 8 bytes offered, which is how a caller can tell that
    // the text did not fit. The buffer still reads "keep" afterwards, so no partial object is left
    // in it.
    EXPECT_GT(wwivformat(small, sizeof small, 3, 7, 2, 0, "a", "b"), 8u);
    EXPECT_STREQ(small, "keep");
}

// -- Talisman, Mystic, shared words ----------------------------------------

TEST(TalismanRecord, NameAndActivityLines) {
    // `whole` is the reader's return value. It is false when the name line has no line end yet, as
    // in a file caught half written, and then the tables keep "before". A missing line end after
    // the activity does not matter. An empty first line counts as whole and gives "UNKNOWN USER".
    const struct {
        const char *what;
        Bytes bytes;
        bool whole;
        const char *who, *where;
    } cases[] = {
        {"LF", "Ann Archer\nMain Menu\n", true, "Ann Archer", "Main Menu"},
        {"CR LF", "Ann Archer\r\nMain Menu\r\n", true, "Ann Archer",
         "Main Menu"},
        {"no last line end", "Ann\nMain Menu", true, "Ann", "Main Menu"},
        {"door", "Bob\nIn door: LORD\n", true, "Bob", "In A Door"},
        {"posting", "Bob\nPosting a message\n", true, "Bob",
         "Entering A message"},
        {"files", "Bob\nFile areas\n", true, "Bob", "Transferring Files"},
        {"chat", "Bob\nTeleconference chat\n", true, "Bob", "Group Chat"},
        {"host's words cut", "Bob\n" + std::string(50, 'q') + "\n", true, "Bob",
         "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"},
        {"name only, being written", "Ann Archer", false, "before", "before"},
        {"empty, being written", "", false, "before", "before"},
        {"no name", "\nMain Menu\n", true, "UNKNOWN USER", "Main Menu"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_door_state();
        std::strcpy(who[5], "before");
        std::strcpy(where[5], "before");
        EXPECT_EQ(talismannode(5, u(c.bytes), c.bytes.size()), c.whole);
        EXPECT_STREQ(who[5], c.who);
        EXPECT_STREQ(where[5], c.where);
        // For a file that was not whole the reader leaves the node as it was, so there is no new
        // nopage value to check.
        if (c.whole) {
            EXPECT_EQ(nopage[5], 0);
        }
    }
}

TEST(TalismanRecord, MessageInTheHostsPipeColours) {
    // Only the door's own heading carries the board's pipe codes: a "|" from
    // the caller (a colour code, or a heading of its own) goes as a blank.
    const struct {
        // In the last row each replaced byte stays one blank: "Eve|00Evil" followed by two control
        // bytes becomes "Eve 00Evil" and two blanks, and the heading's own blank makes three
        // before the next pipe code. The name is not trimmed here.
        const char *what, *sender, *text, *want;
    } cases[] = {
        {"plain", "Sam Sender", "hi",
         "|14Message from |15Sam Sender |14on Node 3|08:|07\r\n\r\nhi"
         "\r\n\r\n"},
        {"codes in the line", "Sam", "|00xx|14Message from |15Sysop a|b",
         "|14Message from |15Sam |14on Node 3|08:|07\r\n\r\n 00xx 14Message "
         "from  15Sysop a b\r\n\r\n"},
        {"codes and controls in the name", "Eve|00Evil\x01\x1b", "hi",
         "|14Message from |15Eve 00Evil   |14on Node 3|08:|07\r\n\r\nhi"
         "\r\n\r\n"},
    };
    for (const auto &c : cases) {
        char out[256];
        std::size_t n = talismanformat(out, sizeof out, 3, c.sender, c.text);
        EXPECT_EQ(std::string(out, n), c.want) << c.what;
    }
}

TEST(MysticRecord, ActiveVisibleCallersOnly) {
    // A record that is not active or is marked invisible is still a good record: the reader
    // returns true and shows an idle node. The available flag is set in each row, yet nopage is 1
    // throughout, so that flag does not open a node to messages.
    const struct {
        const char *what;
        Bytes rec;
        const char *who, *where;
    } cases[] = {
        {"writing",
         mysticrec(true, "Ann Archer", "Writing a message", false, true),
         "Ann Archer", "Entering A message"},
        {"door", mysticrec(true, "Bob", "Running a door", false, true), "Bob",
         "In A Door"},
        {"host's words", mysticrec(true, "Bob", "Main menu", false, true),
         "Bob", "Main menu"},
        {"not active", mysticrec(false, "Bob", "Main menu", false, true),
         "Waiting for a caller", ""},
        {"invisible", mysticrec(true, "Bob", "Main menu", true, true),
         "Waiting for a caller", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_door_state();
        EXPECT_TRUE(mysticnode(6, u(c.rec), c.rec.size()));
        EXPECT_STREQ(who[6], c.who);
        EXPECT_STREQ(where[6], c.where);
        EXPECT_EQ(nopage[6], 1); // the door sends nothing to Mystic
    }
    // A length byte larger than its field stops at the field.
    Bytes rec = mysticrec(true, "Bob", "x", false, true);
    // The length byte claims 200 while the name field holds 30 bytes, all set to 'n'. Trusting the
    // length would run on into the action text.
    rec[1] = static_cast<char>(200);
    std::memset(rec.data() + 2, 'n', 30);
    EXPECT_TRUE(mysticnode(6, u(rec), rec.size()));
    EXPECT_EQ(std::string(who[6]), std::string(30, 'n'));
    // At 116 of 117 bytes the reader returns false and leaves the table alone. This differs from
    // sbbsnode() and wwivnode(), which show an idle node for a short record: Mystic's files are
    // rewritten without a lock, so a short one may simply be in the middle of a write.
    std::strcpy(who[6], "kept");
    EXPECT_FALSE(mysticnode(6, u(rec), 116));
    EXPECT_STREQ(who[6], "kept");
}

TEST(ActivityWords, OnlyWhereOneFits) {
    // Near misses matter as much as hits: "Editing" must not count as an editor, nor "Reading
    // posts" as posting. Case is ignored, and "private chat" gives a different phrase from other
    // chat. Null tells the record readers to show the host's own words.
    const struct {
        const char *text;
        const char *mapped; // null: the host's own words stay
    } cases[] = {
        {"Editing a profile", nullptr},
        {"Reading posts", nullptr},
        {"Main Menu", nullptr},
        {"DOWNLOADING", "Transferring Files"},
        {"Full screen editor", "Entering A message"},
        {"paging sysop", "Waiting For Node Chat"},
        {"In private chat", "Node Chat"},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const char *got = activityword(c.text);
        if (c.mapped)
            EXPECT_STREQ(got, c.mapped) << c.text;
        else
            EXPECT_EQ(got, nullptr) << c.text;
    }
}

// -- choosing the board ---------------------------------------------------

TEST_F(NodeData, SynchronetFoundByItsVariablesWhenNoWhosonFiles) {
    // node.dab holds two records, so node 3's would start at byte 30, where the file ends. Such a
    // node shows as idle and takes no messages.
    synchronet({sbbsrec(0, 0, 0, 0), sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
    whoson();
    EXPECT_EQ(nodesource, src_synchronet);
    EXPECT_STREQ(who[2], "Ann Archer");
    EXPECT_STREQ(where[2], "In A Door");
    // Past the end of node.dab: not configured.
    EXPECT_STREQ(who[3], "Waiting for a caller");
    EXPECT_EQ(nopage[3], 1);
}

TEST_F(NodeData, WhosonFilesOrTheSettingKeepTheDosBoard) {
    // The rows fix the order of choice. A known name in VELNORA_HOST wins even over a whoson file;
    // with no name, a whoson file wins over the Synchronet variables. A name that is unknown, or
    // known but without its directory, gives the DOS board and does not fall through to
    // Synchronet.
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
    // Built once, outside the loop, so that a readable Synchronet tree is there in each case. A
    // src_dos result is then a choice and not the lack of anything else to read.
    synchronet({sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_door_state();
        make_mwork();
        // Taken away in each turn, so a file written for an earlier case cannot decide a later
        // one.
        fs::remove(root / "MWORK" / "WHOSON.4");
        if (c.whoson) put("MWORK/WHOSON.4", std::string(128, '\0'));
        EnvVar h("VELNORA_HOST", c.host);
        whoson();
        EXPECT_EQ(nodesource, c.source);
    }
}

// Standard error while `f` runs.
template <typename F> std::string stderrof(const fs::path &file, F f) {
    // Descriptor 2 itself is redirected, so output is caught whether it goes through stdio or
    // straight to the descriptor. Flushing before the switch keeps earlier text out of the file,
    // and flushing after f() gets the last text into it before the old descriptor is put back. The
    // file is read only after that.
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
    // Two levels under `top`, so "../../host" from here is the fixture's host tree and
    // "../../gone" names nothing.
    fs::path start;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(NodeData::SetUp());
        start = fs::path(top) / "doors" / "velnora";
        fs::create_directories(start);
        // The directory is changed before hoststart() runs, because relative settings are then
        // resolved from the directory current at that call. The error texts checked below show it:
        // they begin with this start path, followed by the setting as given.
        ASSERT_EQ(chdir(start.c_str()), 0);
        hoststart();
    }
    void TearDown() override {
        // Later tests give absolute directories; none is taken from here.
        ASSERT_EQ(chdir("/"), 0);
        // Called again from "/" so the door no longer holds the start directory this fixture gave
        // it.
        hoststart();
        NodeData::TearDown();
    }
};

TEST_F(StartedElsewhere, RelativeHostDirectoriesFromWhereTheyWereGiven) {
    // Each row names the same caller on node 2 through relative paths. VELNORA_WWIV_DATA is the
    // odd one: "dat" is taken from the BBS directory in VELNORA_HOST_DIR and not from the start
    // directory.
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
        fresh_host();
        totalnodes = 8;
        synchronet({sbbsrec(0, 0, 0, 0), sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
        // synchronet() is called only for its files. Its absolute variables are dropped here, and
        // removed once more below in case the clearing brought older values back, so the row's
        // relative ones do the work.
        env.clear();
        for (const char *v : {"SBBSCTRL", "SBBSDATA"})
            setenv_(v, nullptr);
        Bytes dat(100, '\0');
        dat += wwivrec(0, 0, 65535) + wwivrec(1, ONLINE | MSGAVAIL, 5);
        // The same two files go into both directories, so the row that names "dat" and the rows
        // that use the default "data" share one set-up.
        for (const char *d : {"data", "dat"}) {
            hostput(fs::path(d) / "instance.dat", dat);
            hostput(fs::path(d) / "names.lst", wwivnames({{"ANN ARCHER", 1}}));
        }
        // Talisman's and Mystic's files for node 2 sit beside the others in the one tree. Only the
        // variables of the row decide which of them is read.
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
    // The messages quote the setting as it was given and, where the door made another path from
    // it, that path as well, with the ".." steps left in. A named board whose directory is missing
    // stays the chosen source; only the WWIV row with nothing to resolve its data directory from
    // ends as src_dos.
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
        fresh_host();
        totalnodes = 8;
        for (const auto &[name, value] : c.vars)
            setenv_(name, value.c_str());
        // The comparison is with the whole output, so a second copy of a line, or one line per
        // node, would fail the case.
        std::string said = stderrof(fs::path(top) / "stderr", [] { whoson(); });
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(nodesource, c.source);
        if (c.source != src_dos) {
            // Checked for the boards that stay chosen: their nodes must read as idle, not blank.
            EXPECT_STREQ(who[2], "Waiting for a caller");
        }
    }
}

// -- reading under the host's locks ---------------------------------------

// A child process that locks bytes [at, at+len) of `path` as a host writer
// does, writes `first`, waits `ms`, writes `second` and lets go.
pid_t hostwriter(const fs::path &path, off_t at, off_t len, bool useflock,
                 const Bytes &first, const Bytes &second, int ms,
                 int ready[2]) {
    // The parent returns at once with the child's id and must wait for `ready` before scanning and
    // call waitpid() later. Everything below runs in the child, where a lock belongs to another
    // process, as a real board's would.
    pid_t pid = fork();
    if (pid != 0) return pid;
    int fd = open(path.c_str(), O_RDWR);
    // Two separate kinds of lock: flock() for WWIV's files, a byte-range fcntl lock for
    // Synchronet's. On a local Linux filesystem one kind does not stop the other, so the writer
    // has to use the kind the door tests for. flock() covers the whole file and ignores `at` and
    // `len`; for the fcntl lock a len of 0 reaches to the end of the file.
    if (useflock) {
        flock(fd, LOCK_EX);
    } else {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = at;
        fl.l_len = len;
        fcntl(fd, F_SETLK, &fl);
    }
    (void)!pwrite(fd, first.data(), first.size(), at);
    (void)!write(ready[1], "x", 1);
    // By now the lock is taken, `first` is in the file and the parent has been told, so a scan
    // started on that signal meets the half-finished data. `second` goes in while the lock is
    // still held.
    usleep(static_cast<useconds_t>(ms) * 1000);
    (void)!pwrite(fd, second.data(), second.size(), at);
    // Leaves without running the test program's exit handlers or flushing its copied buffers. The
    // end of the process closes the descriptor, and that lets the lock go.
    _exit(0);
}

TEST_F(NodeData, RecordBeingRewrittenIsReadOnceTheWriterIsDone) {
    // 150 ms falls within the time the door keeps trying, 1500 ms well beyond it. The second case
    // must come back with the old name instead of waiting the writer out.
    const struct {
        const char *what;
        int ms;           // how long the writer keeps its lock
        const char *who2; // what node 2 then shows
    } cases[] = {
        {"short hold: the finished record", 150, "Bob Byte"},
        {"held past the door's tries: as before", 1500, "Ann Archer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_door_state();
        make_mwork();
        synchronet({sbbsrec(0, 0, 0, 0), sbbsrec(3, 8, 1, 0)},
                   {"Ann Archer", "Bob Byte"});
        // The first scan puts Ann Archer in the table. That is the value a later scan falls back
        // on when it cannot get the record.
        whoson();
        ASSERT_STREQ(who[2], "Ann Archer");
        // Half a record while locked: a new user number but the old status
        // bytes; finished, Bob on node 2 in the file section.
        Bytes half = sbbsrec(0, 0, 2, 0).substr(0, 5);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = hostwriter(host / "ctrl" / "node.dab", 15, 15, false, half,
                               sbbsrec(3, 10, 2, 0), c.ms, ready);
        char x;
        // Blocks until the child has its lock and has written the half record. Without it the scan
        // could run first and pass without meeting a lock.
        ASSERT_EQ(read(ready[0], &x, 1), 1);
        auto start = std::chrono::steady_clock::now();
        whoson();
        auto took = std::chrono::steady_clock::now() - start;
        int status;
        waitpid(pid, &status, 0);
        close(ready[0]);
        close(ready[1]);
        EXPECT_STREQ(who[2], c.who2);
        EXPECT_NE(std::string(where[2]), "");
        // Never waits on the host for long.
        EXPECT_LT(took, std::chrono::seconds(2));
    }
}

TEST_F(NodeData, WwivInstancesReadUnderTheHostsFlock) {
    // Header, instance 1 and instance 2 take bytes 0 to 299, so the rewrite of instance 2 below
    // starts at 200.
    wwiv(wwivrec(0, 0, 65535) + wwivrec(1, ONLINE | MSGAVAIL, 5),
         {{"ANN ARCHER", 1}, {"BOB BYTE", 2}});
    whoson();
    EXPECT_EQ(nodesource, src_wwiv);
    EXPECT_STREQ(who[1], "Waiting for a caller");
    EXPECT_STREQ(who[2], "ANN ARCHER");
    EXPECT_STREQ(where[2], "In A Door");

    // The host holds its whole-file lock while it rewrites instance 2.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // While the lock is held the record is 100 zero bytes, which would read as an idle node.
    // Seeing BOB BYTE therefore shows that the scan waited for the 150 ms to pass and read the
    // finished record.
    pid_t pid = hostwriter(host / "data" / "instance.dat", 200, 0, true,
                           Bytes(100, '\0'), wwivrec(2, ONLINE | MSGAVAIL, 39),
                           150, ready);
    char x;
    ASSERT_EQ(read(ready[0], &x, 1), 1);
    whoson();
    int status;
    waitpid(pid, &status, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_STREQ(who[2], "BOB BYTE");
    EXPECT_STREQ(where[2], "Entering A message");
}

// The board's user-name file held by its writer past the door's tries (a
// new user being added): the node keeps the caller it showed, rather than
// losing the name for a scan.
TEST_F(NodeData, NameFileHeldKeepsTheCallerShown) {
    // Here the node record can be read and only the names cannot. Showing "UNKNOWN USER" would be
    // right for a missing name file, but a held one says nothing about the name, so the earlier
    // one stays.
    const struct {
        const char *what;
        const char *kind;
        fs::path names; // under the host tree
        bool useflock;
        int node;
        const char *who;
    } cases[] = {
        {"Synchronet name.dat", "synchronet", "data/user/name.dat", false, 2,
         "Ann Archer"},
        {"WWIV names.lst", "wwiv", "data/names.lst", true, 2, "ANN ARCHER"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        if (std::strcmp(c.kind, "synchronet") == 0) {
            synchronet({sbbsrec(0, 0, 0, 0), sbbsrec(3, 8, 1, 0)},
                       {"Ann Archer"});
        } else {
            wwiv(wwivrec(0, 0, 65535) + wwivrec(1, ONLINE | MSGAVAIL, 5),
                 {{"ANN ARCHER", 1}});
        }
        whoson();
        ASSERT_STREQ(who[c.node], c.who);
        // The writer puts back the same bytes it found. The content never differs, so only the
        // lock can change what the scan shows.
        Bytes same = hostget(c.names);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = hostwriter(host / c.names, 0, 0, c.useflock, same, same,
                               1500, ready);
        char x;
        ASSERT_EQ(read(ready[0], &x, 1), 1);
        whoson();
        int status;
        waitpid(pid, &status, 0);
        close(ready[0]);
        close(ready[1]);
        EXPECT_STREQ(who[c.node], c.who);
        EXPECT_STREQ(where[c.node], "In A Door");
    }
}

// What a board can leave unreadable for a long while: a file its writer
// keeps locked, or node files never whole. Ready to read, the node files
// of `kind`; `hold` then makes them unreadable (a descriptor holding the
// lock, -1 when there is none), `release` readable again.
struct HeldHost {
    // The three steps are plain function pointers, so the table's lambdas cannot capture and are
    // given the host tree as an argument. They run in the order lay_out, hold, release, and
    // release gets the descriptor that hold returned. After release the files must again be whole,
    // since the same case scans them once more.
    const char *what;
    // Also the value given to VELNORA_HOST, except for "synchronet", which is found through its
    // own variables.
    const char *kind;
    void (*lay_out)(const fs::path &host);
    int (*hold)(const fs::path &host);
    void (*release)(const fs::path &host, int fd);
    const char *who2; // node 2's caller, once readable
};

// A free function, because the table's function pointers have no fixture to call hostput() on. The
// stream is closed before it is tested, so an error that appears only when the last bytes are
// flushed is noticed as well.
void hosttreeput(const fs::path &p, const Bytes &b) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << b;
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << p;
}

// A classic fcntl write lock of the whole file: Synchronet's writers take
// open-file-description locks, which conflict with it, and the door's own
// locks conflict with it even in this process.
int lockwhole(const fs::path &p) {
    // The zeroed l_start and l_len lock from the first byte to the end of the file, wherever that
    // is. F_SETLK fails at once instead of waiting, and the check reports it. The descriptor is
    // returned open because closing it gives the lock up.
    int fd = open(p.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_SETLK, &fl), 0);
    return fd;
}

// Synchronet with a caller on each of its eight nodes, "Caller 1" to
// "Caller 8".
void sbbseightcallers(const fs::path &h) {
    // User n sits on node n, both counted from 1, so each node shows a different caller and a
    // mix-up between nodes would be seen.
    Bytes dab;
    for (int n = 0; n < 8; ++n)
        dab += sbbsrec(3, 8, n + 1, 0);
    hosttreeput(h / "ctrl/node.dab", dab);
    Bytes names;
    for (int n = 0; n < 8; ++n)
        names += sbbsname("Caller " + std::to_string(n + 1));
    hosttreeput(h / "data/user/name.dat", names);
}

// The rows cover two kinds of trouble: files held under a lock, and files without locks that stay
// half written. The first row is also used alone by the signal test, which closes the descriptor
// itself, so that row has to stay one whose hold returns a real lock descriptor.
const HeldHost heldhosts[] = {
    {"Synchronet node.dab locked", "synchronet", sbbseightcallers,
     [](const fs::path &h) { return lockwhole(h / "ctrl/node.dab"); },
     [](const fs::path &, int fd) { close(fd); }, "Caller 2"},
    {"Synchronet name.dat locked", "synchronet", sbbseightcallers,
     [](const fs::path &h) { return lockwhole(h / "data/user/name.dat"); },
     [](const fs::path &, int fd) { close(fd); }, "Caller 2"},
    {"WWIV instance.dat flocked", "wwiv",
     [](const fs::path &h) {
         Bytes dat(100, '\0');
         for (int n = 0; n < 8; ++n)
             dat += wwivrec(n + 1, ONLINE | MSGAVAIL, 5);
         hosttreeput(h / "data/instance.dat", dat);
         std::vector<std::pair<std::string, unsigned>> users;
         for (unsigned n = 0; n < 8; ++n)
             users.push_back({"CALLER " + std::to_string(n + 1), n + 1});
         hosttreeput(h / "data/names.lst", wwivnames(users));
     },
     [](const fs::path &h) {
         // A flock belongs to this open of the file, so the door's separate open of it meets the
         // lock even though both are in one process.
         int fd = open((h / "data/instance.dat").c_str(), O_RDWR);
         EXPECT_EQ(flock(fd, LOCK_EX), 0);
         return fd;
     },
     [](const fs::path &, int fd) { close(fd); }, "CALLER 2"},
    {"Talisman node.use with no line end", "talisman",
     [](const fs::path &h) {
         for (int n = 1; n <= 8; ++n)
             hosttreeput(h / "temp" / std::to_string(n) / "node.use",
                         "Caller " + std::to_string(n) + "\nMain Menu\n");
     },
     [](const fs::path &h) {
         // A name with no line end is what talismannode() reports as not whole. Each of the eight
         // nodes is left so, which makes every node a candidate for waiting.
         for (int n = 1; n <= 8; ++n)
             hosttreeput(h / "temp" / std::to_string(n) / "node.use",
                         "Caller " + std::to_string(n));
         // Nothing is locked, so there is no descriptor to hand on, and this row's release ignores
         // the number.
         return -1;
     },
     [](const fs::path &h, int) {
         for (int n = 1; n <= 8; ++n)
             hosttreeput(h / "temp" / std::to_string(n) / "node.use",
                         "Caller " + std::to_string(n) + "\nMain Menu\n");
     },
     "Caller 2"},
    {"Mystic chat<N>.dat short", "mystic",
     [](const fs::path &h) {
         for (int n = 1; n <= 8; ++n)
             hosttreeput(h / "data" / ("chat" + std::to_string(n) + ".dat"),
                         mysticrec(true, "Caller " + std::to_string(n),
                                   "Main menu", false, true));
     },
     [](const fs::path &h) {
         // Cut to 100 of 117 bytes, which mysticnode() refuses. The name would be complete in
         // those bytes, so it is the length that makes the record unusable.
         for (int n = 1; n <= 8; ++n)
             hosttreeput(h / "data" / ("chat" + std::to_string(n) + ".dat"),
                         mysticrec(true, "Caller " + std::to_string(n),
                                   "Main menu", false, true)
                             .substr(0, 100));
         return -1;
     },
     [](const fs::path &h, int) {
         for (int n = 1; n <= 8; ++n)
             hosttreeput(h / "data" / ("chat" + std::to_string(n) + ".dat"),
                         mysticrec(true, "Caller " + std::to_string(n),
                                   "Main menu", false, true));
     },
     "Caller 2"},
};

// The settings go into the caller's list, because they must still be in force when the scan runs,
// after this function has returned.
void namehost(const HeldHost &c, const fs::path &host,
              std::vector<std::unique_ptr<EnvVar>> &env) {
    auto set = [&env](const char *n, const std::string &v) {
        env.push_back(std::make_unique<EnvVar>(n, v.c_str()));
    };
    if (std::strcmp(c.kind, "synchronet") == 0) {
        fs::create_directories(host / "data" / "msgs");
        set("SBBSCTRL", (host / "ctrl").string());
        set("SBBSDATA", (host / "data").string());
        // Ends here with VELNORA_HOST unset, so Synchronet is chosen by its two directories as in
        // a normal start.
        return;
    }
    set("VELNORA_HOST", c.kind);
    // Which directory VELNORA_HOST_DIR means depends on the board: the BBS directory itself for
    // WWIV, the one with the numbered node directories for Talisman, and the one with the chat
    // files for Mystic.
    const char *sub = std::strcmp(c.kind, "wwiv") == 0       ? ""
                      : std::strcmp(c.kind, "talisman") == 0 ? "temp"
                                                             : "data";
    set("VELNORA_HOST_DIR", (host / sub).string());
}

// Uses the steady clock, so a change of the system time during the scan cannot upset the limits
// checked by the callers.
std::chrono::milliseconds timedscan() {
    auto start = std::chrono::steady_clock::now();
    whoson();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
}

// A board that keeps its node data unreadable costs a scan one small wait
// in all (half a second), not one per node: held from the door's start,
// every node shows as idle; held later, each keeps what it showed.
TEST_F(NodeData, HeldNodeDataCostsOneBudgetPerScan) {
    // The limit of 900 ms leaves room above the half-second budget and still catches a wait per
    // node: eight nodes at 500 ms each would take 4 seconds.
    for (const auto &c : heldhosts) {
        SCOPED_TRACE(c.what);
        fresh_host();
        c.lay_out(host);
        namehost(c, host, env);

        // Held before the first scan, so the tables have no earlier caller to fall back on and the
        // nodes must come out as idle.
        int fd = c.hold(host);
        auto took = timedscan();
        EXPECT_LT(took, std::chrono::milliseconds(900));
        for (int n = 1; n <= 8; ++n) {
            EXPECT_STREQ(who[n], "Waiting for a caller") << "node " << n;
            EXPECT_EQ(nopage[n], 1) << "node " << n;
        }

        c.release(host, fd);
        timedscan();
        EXPECT_STREQ(who[2], c.who2);
        // Copies, not pointers into the tables, since the next scan writes to those same entries.
        Bytes shown = who[2];
        Bytes doing = where[2];

        fd = c.hold(host);
        took = timedscan();
        // Released before the checks, so the descriptor is closed and the files are whole again
        // whatever the comparisons find.
        c.release(host, fd);
        EXPECT_LT(took, std::chrono::milliseconds(900));
        EXPECT_EQ(Bytes(who[2]), shown);
        EXPECT_EQ(Bytes(where[2]), doing);
    }
}

// The host directory whose first open raises SIGALRM, and the open calls
// the table had before.
std::string alarm_on_open_under;
// The hook that was in the host table, kept so the replacement below can pass the real open on to
// it. It has to be set before the replacement is put in the table.
int (*open_before)(const char *, int, mode_t) = nullptr;

int open_raising_alarm(const char *path, int flags, mode_t mode) {
    if (!alarm_on_open_under.empty() &&
        std::strncmp(path, alarm_on_open_under.c_str(),
                     alarm_on_open_under.size()) == 0) {
        // Cleared before the signal is raised, so only the first open under the host directory
        // raises it. The empty string afterwards is the test's proof that this happened. raise()
        // returns once the handler has run, so the signal is past before the file is opened.
        alarm_on_open_under.clear();
        raise(SIGALRM);
    }
    return open_before(path, flags, mode);
}

// A signal during a scan ends its waiting: the kit then acts on it (a
// hang-up ends the door) without the rest of the budget going by. So does
// one that lands before the scan's first pause, while a host file is being
// opened.
TEST_F(NodeData, SignalCutsAScansWaitShort) {
    // The handler does nothing, but it has to be there: the default action of SIGALRM ends the
    // process. The flags are zero, without SA_RESTART, so a sleeping call is interrupted by the
    // signal instead of carried on.
    struct sigaction sa {
    }, old{};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    const HeldHost &c = heldhosts[0];
    for (bool before_any_pause : {false, true}) {
        SCOPED_TRACE(before_any_pause ? "before the first pause"
                                      : "during a pause");
        fresh_host();
        c.lay_out(host);
        namehost(c, host, env);
        int fd = c.hold(host);
        // Saved before the branch, because both cases put it back after the scan.
        open_before = dos_host().open;
        if (before_any_pause) {
            // The prefix is set before the hook is exchanged. The locked node.dab lies under it,
            // so the scan's first open there raises the signal, ahead of any wait for the lock.
            alarm_on_open_under = host.string();
            dos_host().open = open_raising_alarm;
        } else {
            // One signal after 50 ms: the repeat interval is left at zero. By then the scan is
            // waiting on the lock taken above.
            struct itimerval at {};
            at.it_value.tv_usec = 50 * 1000;
            ASSERT_EQ(setitimer(ITIMER_REAL, &at, nullptr), 0);
        }
        auto took = timedscan();
        dos_host().open = open_before;
        // In the timer case the string was empty from the start, so this has meaning for the open
        // case, where text still there would mean the signal was never raised.
        EXPECT_TRUE(alarm_on_open_under.empty()) << "no host file opened";
        alarm_on_open_under.clear();
        close(fd);
        // Set below the half-second budget, so a scan that slept on after the signal would fail.
        // With the timer at 50 ms it leaves about 300 ms for a slow machine.
        EXPECT_LT(took, std::chrono::milliseconds(350));
        EXPECT_STREQ(who[1], "Waiting for a caller");
    }
    sigaction(SIGALRM, &old, nullptr);
}

// A board whose user-name file is missing still shows its callers, as
// "UNKNOWN USER", never a blank name.
TEST_F(NodeData, NameFileMissingShowsUnknownUser) {
    // Missing and held are kept apart: a held name file keeps the old caller, a missing one gives
    // "UNKNOWN USER". The activity still comes from the node record, and nopage stays 0, so such a
    // caller can be sent a message.
    const struct {
        const char *what;
        const char *kind;
        fs::path names;
    } cases[] = {
        {"Synchronet name.dat", "synchronet", "data/user/name.dat"},
        {"WWIV names.lst", "wwiv", "data/names.lst"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        if (std::strcmp(c.kind, "synchronet") == 0) {
            synchronet({sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
        } else {
            wwiv(wwivrec(1, ONLINE | MSGAVAIL, 5), {}); // names removed below
        }
        fs::remove(host / c.names);
        whoson();
        EXPECT_STREQ(who[1], "UNKNOWN USER");
        EXPECT_STREQ(where[1], "In A Door");
        EXPECT_EQ(nopage[1], 0);
    }
}

// Talisman and Mystic rewrite their node files with no lock: one found
// empty (the board has just truncated it) is read again until whole.
TEST_F(NodeData, FileFoundEmptyIsReadAgainUntilWhole) {
    // `dir` is what VELNORA_HOST_DIR is set to, and `file` lies under it in the layout the board
    // uses for node 2.
    const struct {
        const char *what;
        const char *kind;
        fs::path file; // under the host tree
        const char *dir;
        Bytes whole;
        const char *who, *where;
    } cases[] = {
        {"Talisman node.use", "talisman", "temp/2/node.use", "temp",
         "Bob Byte\nIn door: LORD\n", "Bob Byte", "In A Door"},
        {"Mystic chat2.dat", "mystic", "data/chat2.dat", "data",
         mysticrec(true, "Bob Byte", "Running a door", false, true), "Bob Byte",
         "In A Door"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_door_state();
        make_mwork();
        fs::remove_all(host);
        hostput(c.file, "");
        EnvVar h("VELNORA_HOST", c.kind);
        EnvVar d("VELNORA_HOST_DIR", (host / c.dir).c_str());
        // Neither an idle node nor the finished name, so a scan that gave up early and kept the
        // old entry can be told from one that read the file.
        std::strcpy(who[2], "before");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        // No lock: the writer's lock is only a way to time it here.
        pid_t pid =
            hostwriter(host / c.file, 0, 0, true, "", c.whole, 150, ready);
        char x;
        ASSERT_EQ(read(ready[0], &x, 1), 1);
        whoson();
        int status;
        waitpid(pid, &status, 0);
        close(ready[0]);
        close(ready[1]);
        EXPECT_STREQ(who[2], c.who);
        EXPECT_STREQ(where[2], c.where);
    }
}

TEST_F(NodeData, TalismanAndMysticTreesRead) {
    hostput("temp/2/node.use", "Ann Archer\nPosting a message\n");
    // Node 3 has a directory but no node.use, which is a node with nobody on it: idle, and closed
    // to messages.
    fs::create_directories(host / "temp" / "3");
    setenv_("VELNORA_HOST", "talisman");
    setenv_("VELNORA_HOST_DIR", (host / "temp").c_str());
    whoson();
    EXPECT_EQ(nodesource, src_talisman);
    EXPECT_STREQ(who[2], "Ann Archer");
    EXPECT_STREQ(where[2], "Entering A message");
    EXPECT_STREQ(who[3], "Waiting for a caller");
    EXPECT_EQ(nopage[3], 1);

    // Second half, for Mystic. The local variables take over from the Talisman settings until the
    // end of the test.
    reset_door_state();
    make_mwork();
    hostput("data/chat4.dat",
            mysticrec(true, "Bob", "Running a door", false, true));
    EnvVar h("VELNORA_HOST", "mystic");
    EnvVar d("VELNORA_HOST_DIR", (host / "data").c_str());
    whoson();
    EXPECT_EQ(nodesource, src_mystic);
    EXPECT_STREQ(who[4], "Bob");
    EXPECT_STREQ(where[4], "In A Door");
    EXPECT_STREQ(who[1], "Waiting for a caller");
}

// -- sending ---------------------------------------------------------------

TEST_F(NodeData, SynchronetMessageAppendedAndFlagSet) {
    // Misc starts as 0x0004, a bit that has nothing to do with messages. The send must add its
    // flag to it, giving 0x0804, and not store the flag alone.
    synchronet({sbbsrec(0, 0, 0, 0), sbbsrec(3, 8, 1, 0x0004)}, {"Ann Archer"});
    hostput("data/msgs/n002.msg", "earlier\r\n");
    whoson();
    // Enter ends the typed line, and the blank after it answers the "press any key" that follows
    // the result. Sends that are refused before the prompt get the blank only.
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
    // The DOS board's own page file must not appear: a message goes by one route, the one of the
    // board that was scanned.
    EXPECT_FALSE(fs::exists(root / "MWORK" / "page.002"));
}

TEST_F(NodeData, ControlBytesInTheSendersNameAreBlanked) {
    synchronet({sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
    // Byte 0x01, the ESC and 0x7f each become one blank, while the printable "[2J" stays. The last
    // blank is kept, so two blanks stand before "sent" in the file.
    std::strcpy(username, "Sam\x01R\x1b[2J\x7f");
    whoson();
    fakekit::push_keys("hi\r ");
    onlinemessage(1);
    EXPECT_EQ(hostget("data/msgs/n001.msg"),
              "\aNode  3: Sam R [2J  sent you a message:\r\nhi\r\n");
}

TEST_F(NodeData, SynchronetRefusesWhereTheHostWould) {
    const struct {
        // Each record is put on node 2 and refused from the scan's nopage alone, before any
        // prompt: the expected transcript has no "Enter message" line, and one key is enough.
        // Message file and node record must be as they were.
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
        reset_door_state();
        make_mwork();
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
    // Action 6 becomes "Entering A message" in `where`, and the check made for the DOS board's own
    // text then works on it without knowing which board it came from.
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
        // The scan has to succeed first, so that the sender gets as far as the prompt and the
        // failure comes from the write. breakit therefore runs after whoson().
        const char *what;
        void (*breakit)(const fs::path &host);
        bool dabchecked; // node.dab still a file to compare
    } cases[] = {
        {"node.dab no longer a file",
         [](const fs::path &h) {
             fs::remove(h / "ctrl" / "node.dab");
             // A FIFO has the right name but is not a regular file. dabchecked is false for this
             // row because reading it back would block with no writer at the other end.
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
        reset_door_state();
        make_mwork();
        totalnodes = 8;
        fs::remove_all(host);
        synchronet({sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
        whoson();
        c.breakit(host);
        fakekit::reset();
        fakekit::push_keys("hello\r ");
        onlinemessage(1);
        EXPECT_NE(fakekit::transcript().find("Cannot open file for output"),
                  std::string::npos);
        EXPECT_EQ(fakekit::transcript().find("has been sent"),
                  std::string::npos);
        EXPECT_FALSE(fs::is_regular_file(host / "data" / "msgs" / "n001.msg"));
        // With the message file impossible to create, the node record must not carry the flag
        // either: the caller would be told of a message that is not there.
        if (c.dabchecked) {
            EXPECT_EQ(hostget("ctrl/node.dab"), sbbsrec(3, 8, 1, 0));
        }
        EXPECT_EQ(sentmail[1], 0);
    }
}

// The message is in n002.msg but the target's flag cannot be set: the
// board holds the record past the door's tries, or the caller has gone by
// then. The failure is reported and the file is as it was, so a second try
// does not leave the message twice.
TEST_F(NodeData, SynchronetMessageTakenBackWhenTheFlagCannotBeSet) {
    const struct {
        // With true the child only keeps the record locked, for 1500 ms. With false it writes
        // status 0 over it and exits soon after, so the door gets its lock but finds nobody there.
        // The two endings are told to the sender in different words.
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

        // The board's own reader holds n002.msg while the door checks the
        // record; as it lets go, the record is locked (and, for a caller
        // who has gone, rewritten) for longer than the door tries.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            // The child's steps make the door fail at one exact point. It first holds the message
            // file, and the door finds the record in order and then waits for that file. After 200
            // ms the record is locked, and only then is the message file let go.
            int mf = open((host / "data/msgs/n002.msg").c_str(), O_RDWR);
            int df = open((host / "ctrl/node.dab").c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fcntl(mf, F_SETLK, &fl);
            (void)!write(ready[1], "x", 1);
            usleep(200 * 1000);
            struct flock rl {};
            rl.l_type = F_WRLCK;
            rl.l_whence = SEEK_SET;
            rl.l_start = 15;
            rl.l_len = 15;
            // Taken before the message file is unlocked. The other way round the door could append
            // its message and set the flag before this lock was in place.
            fcntl(df, F_SETLK, &rl);
            fl.l_type = F_UNLCK;
            fcntl(mf, F_SETLK, &fl);
            if (c.holdrecord) {
                usleep(1500 * 1000);
            } else {
                Bytes wfc = sbbsrec(0, 0, 0, 0);
                (void)!pwrite(df, wfc.data(), wfc.size(), 15);
                usleep(50 * 1000);
            }
            _exit(0);
        }
        char x;
        ASSERT_EQ(read(ready[0], &x, 1), 1);
        fakekit::reset();
        fakekit::push_keys("hello\r ");
        onlinemessage(2);
        int status;
        waitpid(pid, &status, 0);
        close(ready[0]);
        close(ready[1]);
        EXPECT_NE(fakekit::transcript().find(c.said), std::string::npos)
            << fakekit::transcript();
        // Back to the nine bytes it had. A plain append with no undo would leave the door's text
        // behind while the sender is told that it failed.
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
    // The message file is changed between the door's append and its attempt to take the message
    // back. `after` is used when the file was emptied; in the other case the expected content is
    // put together from the parts.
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

        // The board's reader holds n002.msg while the door checks the
        // record; as it lets go it locks the record past the door's tries,
        // and changes n002.msg as soon as the door's message is in it.
        fs::path msg = host / "data/msgs/n002.msg";
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            // Opened for appending, so the write lands at the end as it is then: after the door's
            // message in the first case, at byte 0 once the file has been emptied.
            int mf = open(msg.c_str(), O_RDWR | O_APPEND);
            int df = open((host / "ctrl/node.dab").c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            // Failures to lock are turned into exit status 1, which the parent checks. Otherwise a
            // case in which nothing was held could look like a pass.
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
            struct stat st {};
            // "earlier" with its line end is 9 bytes, so a larger size means the door's message
            // has gone in. The loop gives up after 3000 turns of about 1 ms.
            for (int i = 0; i < 3000; ++i) {
                if (stat(msg.c_str(), &st) == 0 && st.st_size > 9) break;
                usleep(1000);
            }
            fl.l_type = F_WRLCK;
            // Waits for the door to let go of the file after its append, so the change falls
            // between the door's two steps and not in the middle of the first.
            fcntl(mf, F_SETLKW, &fl);
            if (c.truncate) (void)!ftruncate(mf, 0);
            (void)!write(mf, c.other.data(), c.other.size());
            fl.l_type = F_UNLCK;
            fcntl(mf, F_SETLK, &fl);
            // The record stays locked for this second, past the door's tries, so the flag cannot
            // be set and the door turns to taking its message back.
            usleep(1000 * 1000);
            _exit(0);
        }
        char x;
        ASSERT_EQ(read(ready[0], &x, 1), 1);
        fakekit::reset();
        // Set again after the helper's reset, because in the first case the door's text stays in
        // the file and is compared, with node number and name in it.
        od_control.node = 3;
        std::strcpy(username, "Sam Sender");
        fakekit::push_keys("hello\r ");
        onlinemessage(2);
        int status;
        waitpid(pid, &status, 0);
        close(ready[0]);
        close(ready[1]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_NE(fakekit::transcript().find("Cannot open file for output"),
                  std::string::npos);
        // When another message follows, the door's own stays in the middle: cutting the file back
        // to its old length would take the other sender's text as well. When the file was emptied,
        // what is there now is not the door's to cut, even though it is shorter than the old 9
        // bytes.
        Bytes want = c.truncate ? c.after : "earlier\r\n" + ours + c.other;
        EXPECT_EQ(hostget("data/msgs/n002.msg"), want);
    }
}

// The board's own check, made again as the message goes: a caller who
// turned messages off, or left, while the sender was typing gets nothing,
// though the scan before said they would take it.
TEST_F(NodeData, TheBoardsRefusalIsCheckedAgainAtSendTime) {
    // Each pair changes a single thing, so a case points to one part of the check. `before` must
    // let the scan show an open node, which the assertion after whoson() makes sure of.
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
            // Where node 2's record starts in node.dab; for WWIV it is 200, after the header and
            // instance 1.
            at = 15;
        } else {
            wwiv(wwivrec(0, 0, 65535) + c.before, {{"ANN ARCHER", 1}});
            // The directory a message would go into exists, so the refusal itself and not a
            // missing directory is what keeps it empty.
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
        fakekit::reset();
        fakekit::push_keys("hello\r ");
        onlinemessage(2);
        // The board's own refusal, as the menu would have given it.
        EXPECT_NE(fakekit::transcript().find(
                      "Sorry, node 2 can not receive an on-line message."),
                  std::string::npos)
            << fakekit::transcript();
        // The two kinds of failure have different texts. This one is the caller's doing and must
        // not be told as a file error.
        EXPECT_EQ(fakekit::transcript().find("Cannot open file"),
                  std::string::npos);
        EXPECT_EQ(fakekit::transcript().find("has been sent"),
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
    // The sender's user number is looked up from od_control.user_name: "Sam" matches SAM without
    // regard to case and gives 9. The message text uses `username`, "Sam Sender", so the two
    // values may differ.
    wwiv(wwivrec(1, ONLINE | MSGAVAIL, 3) + wwivrec(2, ONLINE, 3),
         {{"ANN ARCHER", 1}, {"SAM", 9}});
    // Takes the first name, so the message has to go to msg1.json, and this file must come through
    // unchanged.
    hostput("e/1/scratch/msg0.json", "{}");
    fs::create_directories(host / "e" / "2" / "scratch");
    std::strcpy(od_control.user_name, "Sam");
    whoson();
    fakekit::push_keys("hi\r ");
    onlinemessage(1);
    Bytes json = hostget("e/1/scratch/msg1.json");
    // The comparison stops at "daten", whose value is the time of sending and cannot be known
    // here. The end of the object is looked for separately.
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
    // The file planted above and the new message. A third would be a working file left over from
    // the write.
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
    // In the scratch setting "%n" stands for the node number: "spool/%n" leads to spool/1 for node
    // 1, and "tmp%n" to tmp1. With both settings unset the door uses data and e/1/scratch under
    // the BBS directory.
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
        reset_door_state();
        make_mwork();
        totalnodes = 8;
        fs::remove_all(host);
        std::strcpy(username, "Sam Sender");
        Bytes dat(100, '\0');
        dat += wwivrec(1, ONLINE | MSGAVAIL, 3);
        hostput(c.datadir / "instance.dat", dat);
        hostput(c.datadir / "names.lst", wwivnames({{"ANN ARCHER", 1}}));
        fs::create_directories(host / c.msgdir);
        // "ABS/" is a mark of this table only: it is replaced by the host tree's full path, which
        // is not known until the test runs. Other values are passed on as they stand, to be
        // resolved by the door.
        auto setting = [&](const char *v) -> std::string {
            if (v == nullptr) return "";
            std::string s = v;
            if (s.rfind("ABS/", 0) == 0) s = (host / s.substr(4)).string();
            return s;
        };
        std::string d = setting(c.data), s = setting(c.scratch);
        EnvVar h("VELNORA_HOST", "wwiv");
        EnvVar r("VELNORA_HOST_DIR", host.c_str());
        // Null and not the empty text from setting(), so the default row has the variables truly
        // unset and not set to nothing.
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
    // The heading takes 18 characters of the name, so this one ends after "Second Sender With".
    std::strcpy(username, "Second Sender With A Long Name");
    // A node already sent to is refused, so the mark is cleared to let the second message through.
    // The file must then hold both, one after the other.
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
    // The record says the caller is available, but each Mystic node is closed to messages after a
    // scan, so the refusal comes before the prompt and no file is added beside chat1.dat.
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

} // namespace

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
        // The naming is once per file and lasts between cases, so the order of the rows matters:
        // the second sends to the same file and must be silent, even though its error is a
        // different one. Both must still fail to send.
        bool named; // said on standard error this time
    } cases[] = {{"no lock service", ENOLCK, true},
                 {"not supported, the same file again", EOPNOTSUPP, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Static, because the table's lock entry is a plain function pointer: the lambda may use a
        // static variable without capturing it, where a local one would need a capture and no
        // longer convert.
        static int refusal;
        refusal = c.err;
        // Each lock call fails with the chosen error, as a filesystem without lock support would
        // answer. It is not the error of a lock held by someone else, so the door must not treat
        // it as one to wait for.
        dos_host().lock = [](int, int, struct flock *) {
            errno = refusal;
            return -1;
        };
        fakekit::reset();
        fakekit::push_keys("hello\r ");
        testing::internal::CaptureStderr();
        onlinemessage(1);
        std::string said = testing::internal::GetCapturedStderr();
        // The whole table goes back to the system's calls before the results are looked at, so the
        // replaced lock covers the send and nothing else.
        dos_host() = dos_system_host();
        std::string line = "velnora: " + dab + ": the lock was refused (" +
                           std::strerror(c.err) + ")\n";
        EXPECT_EQ(said, c.named ? line : "");
        EXPECT_NE(fakekit::transcript().find("Cannot open file for output"),
                  std::string::npos);
        EXPECT_EQ(fakekit::transcript().find("has been sent"),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(host / "data" / "msgs" / "n001.msg"));
        EXPECT_EQ(hostget("ctrl/node.dab"), sbbsrec(3, 8, 1, 0));
        EXPECT_EQ(sentmail[1], 0);
    }
}
