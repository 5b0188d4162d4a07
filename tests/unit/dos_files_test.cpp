// Opening, reading and writing files in binary and DOS text mode.
#include "fakes/dos_scratch.h"
#include "fakes/faulty_host.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>

namespace {

// Checks the DOS file layer end to end against real files in a scratch drive C. A test plants raw
// bytes with put, goes through dos_open, dos_getc, dos_read, dos_write and dos_close under DOS
// names, then compares the result with what get finds on disk. Text and binary modes are covered
// in both directions, followed by what refuses to open, the read limit, failing writes and file
// modes. Each test relies on SetUp having made the root of C: the current directory, so that a
// bare DOS name and a path under c mean the same file.
class DosFiles : public DosScratch {
  protected:
    std::string c;

    void SetUp() override {
        DosScratch::SetUp();
        c = map('C', "c");
        ASSERT_EQ(dos_chdir("\\"), 0);
    }

    // Reads through dos_getc until it returns -1. A failed open gives "(no file)" rather than an
    // empty string, because an empty string is a valid result for some of the cases.
    static std::string read_all_text(const char *name) {
        DosFile *f = dos_open(name, DosMode::read_text);
        if (f == nullptr) return "(no file)";
        std::string s;
        for (int ch; (ch = dos_getc(f)) != -1;)
            s += char(ch);
        dos_close(f);
        return s;
    }
};

// Every CR goes, whether or not an LF follows it, so "a\rb\r\rc\r" reads as "abc". Ctrl-Z ends the
// text and hides whatever comes after it, while a NUL is ordinary data.
TEST_F(DosFiles, TextReadingDropsEveryCrAndStopsAtCtrlZ) {
    struct Case {
        std::string disk, want;
    };
    // The literal with Ctrl-Z is split because c and d are hex digits and would be taken into the
    // \x1a escape. The one with a NUL needs an explicit length, since construction from a plain C
    // string would stop at the NUL.
    const Case cases[] = {
        {"one\r\ntwo\r\n", "one\ntwo\n"},
        {"one\ntwo", "one\ntwo"},
        {"a\rb\r\rc\r", "abc"},
        {std::string("ab\x1a") + "cd\r\n", "ab"},
        {"\r\x1a\r\n", ""},
        {std::string("x\0y", 3), std::string("x\0y", 3)},
        {std::string(5000, 'a') + "\r\n" + std::string(5000, 'b'),
         std::string(5000, 'a') + "\n" + std::string(5000, 'b')},
    };
    for (const auto &k : cases) {
        put(c + "/SYSOP.CFG", k.disk);
        EXPECT_EQ(read_all_text("sysop.cfg"), k.want);
    }
}

// Text the kit holds in memory (door.cfg, drop files) reads as the same
// bytes read from a text-mode file do.
TEST_F(DosFiles, TextInMemoryReadsAsATextFileDoes) {
    // The two in-memory helpers differ in one step: dos_text_body cuts at the first Ctrl-Z but
    // keeps the CRs, and dos_text drops the CRs as well. For "\r\x1a\r\n\x1a" the body is "\r" and
    // the text is empty.
    struct Case {
        std::string disk, body, want;
    };
    const Case cases[] = {
        {"one\r\ntwo\r\n", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"a\rb\r\rc\r", "a\rb\r\rc\r", "abc"},
        {std::string("ab\x1a") + "cd\r\n", "ab", "ab"},
        {"\r\x1a\r\n\x1a", "\r", ""},
        {"\x1a", "", ""},
        {std::string("x\0y\r", 4), std::string("x\0y\r", 4),
         std::string("x\0y", 3)},
        {"", "", ""},
    };
    for (const auto &k : cases) {
        put(c + "/SYSOP.CFG", k.disk);
        EXPECT_EQ(dos_text_body(k.disk), k.body);
        EXPECT_EQ(dos_text(k.disk), k.want);
        // Compares the two routes directly, so a change to one of them alone shows up here even if
        // the table is edited to suit it.
        EXPECT_EQ(dos_text(k.disk), read_all_text("sysop.cfg"));
    }
}

TEST_F(DosFiles, UngetcGivesCharactersBackLastFirst) {
    put(c + "/F.TXT", "ab");
    DosFile *f = dos_open("F.TXT", DosMode::read_text);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_getc(f), 'a');
    dos_ungetc(f, 'a');
    EXPECT_EQ(dos_getc(f), 'a');
    EXPECT_EQ(dos_getc(f), 'b');
    EXPECT_EQ(dos_getc(f), -1);
    // A character may also be put back after the end was reported. It is delivered once, and then
    // the end is reported again.
    dos_ungetc(f, 'b');
    EXPECT_EQ(dos_getc(f), 'b');
    EXPECT_EQ(dos_getc(f), -1);
    // Two may wait: "0x" put back after looking past it for a hex digit.
    dos_ungetc(f, 'x');
    // The order is last in, first out, so x has to go back before 0 for the pair to read as "0x".
    dos_ungetc(f, '0');
    EXPECT_EQ(dos_getc(f), '0');
    EXPECT_EQ(dos_getc(f), 'x');
    EXPECT_EQ(dos_getc(f), -1);
    EXPECT_EQ(dos_close(f), 0);
}

// Each LF gains a CR of its own even when the text already has one before it, so "a\r\n" becomes
// "a\r\r\n" on disk. A lone CR passes through unchanged.
TEST_F(DosFiles, TextWritingStoresLfAsCrLfAndNothingElse) {
    struct Case {
        std::string text, disk;
    };
    const Case cases[] = {
        {"one\ntwo\n", "one\r\ntwo\r\n"},
        {"a\rb", "a\rb"},
        {"a\r\n", "a\r\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"no end", "no end"},
        {"", ""},
    };
    // All cases write to the same name, so each one also shows that nothing of the longer text
    // before it survives. The last case must leave an existing but empty file.
    for (const auto &k : cases) {
        DosFile *f = dos_open("PAGE.TXT", DosMode::write_text);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(dos_write(f, k.text.data(), k.text.size()), 0);
        EXPECT_EQ(dos_close(f), 0);
        EXPECT_EQ(get(c + "/PAGE.TXT"), k.disk) << k.text;
    }
}

// The file on disk is GR.QUE and the name opened is gr.que. The open must find the existing file
// and keep its spelling, and the 100 old bytes must not show behind the 2 new ones.
TEST_F(DosFiles, WriteOpenEmptiesTheExistingFileFoundCaseBlind) {
    put(c + "/GR.QUE", std::string(100, 'x'));
    for (DosMode mode : {DosMode::write_text, DosMode::write_binary}) {
        DosFile *f = dos_open("gr.que", mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(dos_write(f, "hi", 2), 0);
        EXPECT_EQ(dos_close(f), 0);
        EXPECT_EQ(get(c + "/GR.QUE"), "hi");
    }
    // A second file differing only in case would mean the lookup had missed the existing one. This
    // check needs a host file system that tells the two names apart.
    EXPECT_FALSE(std::filesystem::exists(c + "/gr.que"));
}

// The directory is found case-blind, WORK for Work, but a new file keeps the spelling it was
// given. With umask 027 the mode comes out as 0666 less 027, which is 0640.
TEST_F(DosFiles, NewFileIsCreatedAsWrittenInTheCurrentDirectory) {
    std::filesystem::create_directories(c + "/Work");
    ASSERT_EQ(dos_chdir("WORK"), 0);
    mode_t old = umask(027);
    DosFile *f = dos_open("Page.1", DosMode::write_text);
    // The mask is put back before the close, so the expected mode holds only if the mask in force
    // at the open is the one that counts.
    umask(old);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_close(f), 0);
    struct stat st;
    ASSERT_EQ(stat((c + "/Work/Page.1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DosFiles, BinaryFilesAreByteForByte) {
    // Holds the bytes that text mode would treat specially, CR, LF and Ctrl-Z, plus NUL and 0xFF.
    // The explicit length of 6 keeps the part after the NUL.
    const std::string bytes("\r\n\x1a\0\xff\n", 6);
    DosFile *w = dos_open("USER1", DosMode::write_binary);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(dos_write(w, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(dos_close(w), 0);
    EXPECT_EQ(get(c + "/USER1"), bytes);

    DosFile *r = dos_open("user1", DosMode::read_binary);
    ASSERT_NE(r, nullptr);
    char buf[64];
    // Asking for 64 bytes returns the 6 that exist. The next read returns 0 for end of file, not
    // -1.
    EXPECT_EQ(dos_read(r, buf, sizeof buf), long(bytes.size()));
    EXPECT_EQ(std::string(buf, bytes.size()), bytes);
    EXPECT_EQ(dos_read(r, buf, sizeof buf), 0);
    EXPECT_EQ(dos_close(r), 0);
}

TEST_F(DosFiles, WriteThatDoesNotReachTheFileIsReportedAsFailure) {
    // A file size limit of 2 bytes: the rest of each write is refused.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit tiny = old;
    tiny.rlim_cur = 2;
    // By default SIGXFSZ would kill the test process at the limit. When it is ignored, the host
    // write fails with an error that dos_write can report.
    void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    int write_result[2], close_result[2], i = 0;
    for (DosMode mode : {DosMode::write_text, DosMode::write_binary}) {
        DosFile *f = dos_open("full.txt", mode);
        // 99 stands for a failed open, so it cannot be mistaken for the expected -1 or for
        // success.
        write_result[i] = f ? dos_write(f, "line\n", 5) : 99;
        close_result[i++] = f ? dos_close(f) : 99;
    }
    // The limit covers the whole process, including any log file the test output goes to. It is
    // lifted before the first EXPECT, which is why the results are stored and checked afterwards.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, was);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(write_result[k], -1);
        // The close must fail too, so a caller that looks only at the result of dos_close still
        // learns that the data did not arrive.
        EXPECT_EQ(close_result[k], -1);
    }
}

// What stands in a file's place, and whether it opens for reading and for
// writing. Nothing may wait: SIGALRM ends the test run if an open blocks.
TEST_F(DosFiles, OnlyRegularFilesOpenAndNoOpenWaits) {
    put(c + "/REAL.DAT", "real");
    put(top + "/outside.dat", "keep me");
    // Nobody holds the other end of this FIFO, so a plain blocking open of it would wait forever.
    // The link to /dev/zero would instead supply bytes without end.
    ASSERT_EQ(mkfifo((c + "/FIFO.1").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", c + "/ZERO.CFG");
    std::filesystem::create_symlink("/dev/null", c + "/NULL.CFG");
    std::filesystem::create_symlink(top + "/outside.dat", c + "/LINK.DAT");
    std::filesystem::create_symlink(top + "/missing.dat", c + "/DANGLE.DAT");
    // A symbolic link to a regular file may be read but not written. The dangling link fails both
    // ways.
    struct Case {
        const char *name;
        bool reads, writes;
    } cases[] = {
        {"real.dat", true, true},   {"fifo.1", false, false},
        {"zero.cfg", false, false}, {"null.cfg", false, false},
        {"link.dat", true, false},  {"dangle.dat", false, false},
    };
    alarm(10);
    for (const auto &k : cases) {
        for (DosMode mode : {DosMode::read_binary, DosMode::read_text,
                             DosMode::write_binary, DosMode::write_text}) {
            bool write =
                mode == DosMode::write_binary || mode == DosMode::write_text;
            DosFile *f = dos_open(k.name, mode);
            EXPECT_EQ(f != nullptr, write ? k.writes : k.reads)
                << k.name << (write ? " for writing" : " for reading");
            if (f) dos_close(f);
        }
        // Starts non-empty to show that a failed dos_read_file clears its output instead of
        // leaving old content there.
        std::string bytes = "unchanged";
        EXPECT_EQ(dos_read_file(k.name, 100, bytes), k.reads) << k.name;
        if (!k.reads) {
            EXPECT_EQ(bytes, "") << k.name;
        }
    }
    alarm(0);
    // A link refused for writing leaves its target whole, and a dangling
    // one creates nothing where it points.
    EXPECT_EQ(get(top + "/outside.dat"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(top + "/missing.dat"));
    // Opening for writing and closing without a single write still replaces the file, so REAL.DAT
    // ends up empty.
    EXPECT_EQ(get(c + "/REAL.DAT"), "");
}

TEST_F(DosFiles, ReadingStopsAtTheReadLimit) {
    // Three times the limit, so a reader that ignored the limit would return a clearly different
    // count. The content has no CR, so in text mode characters and disk bytes count the same.
    const std::size_t big = 3 * dos_read_limit;
    put(c + "/HUGE.CFG", std::string(big, 'x'));
    DosFile *f = dos_open("huge.cfg", DosMode::read_text);
    ASSERT_NE(f, nullptr);
    std::size_t text = 0;
    while (dos_getc(f) != -1)
        ++text;
    dos_close(f);
    EXPECT_EQ(text, dos_read_limit);

    f = dos_open("huge.cfg", DosMode::read_binary);
    ASSERT_NE(f, nullptr);
    std::size_t binary = 0;
    char buf[10000];
    for (long got; (got = dos_read(f, buf, sizeof buf)) > 0;)
        binary += std::size_t(got);
    dos_close(f);
    EXPECT_EQ(binary, dos_read_limit);

    // dos_read_file takes its own limit, which may be above dos_read_limit: big + 1 returns the
    // whole file. With limit 6, "a\r\nb\r\nc\r\n" is cut to "a\r\nb\r\n" and reads as "a\nb\n".
    struct Case {
        std::size_t limit;
        DosMode mode;
        std::string disk, want;
    } cases[] = {
        {100, DosMode::read_binary, std::string(big, 'x'),
         std::string(100, 'x')},
        {big + 1, DosMode::read_binary, std::string(big, 'x'),
         std::string(big, 'x')},
        // The limit counts bytes on disk, the CRs that text mode drops too.
        {6, DosMode::read_text, "a\r\nb\r\nc\r\n", "a\nb\n"},
        {100, DosMode::read_text, "a\r\n\x1a b", "a\n"},
        {100, DosMode::read_binary, "", ""},
    };
    for (const auto &k : cases) {
        put(c + "/HUGE.CFG", k.disk);
        std::string bytes;
        EXPECT_TRUE(dos_read_file("HUGE.CFG", k.limit, bytes, k.mode));
        EXPECT_EQ(bytes, k.want) << k.limit;
    }
    std::string bytes = "old";
    EXPECT_FALSE(dos_read_file("NONE.CFG", 100, bytes));
    EXPECT_EQ(bytes, "");
}

// A directory opens in no mode, and a write open does not create a missing parent directory. A
// read open of a missing name must not create the file either.
TEST_F(DosFiles, DirectoriesAndMissingFilesDoNotOpen) {
    std::filesystem::create_directories(c + "/MWORK");
    for (DosMode mode : {DosMode::read_binary, DosMode::read_text,
                         DosMode::write_binary, DosMode::write_text}) {
        EXPECT_EQ(dos_open("mwork", mode), nullptr);
        EXPECT_EQ(dos_open("NOPE\\F.TXT", mode), nullptr);
    }
    EXPECT_EQ(dos_open("WHOSON.1", DosMode::read_binary), nullptr);
    EXPECT_EQ(dos_open("WHOSON.1", DosMode::read_text), nullptr);
    EXPECT_FALSE(std::filesystem::exists(c + "/WHOSON.1"));
}

// Every host call of one write (open, write, close) made to fail in turn, or
// to come back short: the file is the new one whole when every call said
// so, else the old one whole, or none when there was none, and nothing
// else is left in the directory (but the file beside, when removing it is
// the call that failed).
TEST_F(DosFiles, AWriteThatFailsAnywhereLeavesTheOldFileWhole) {
    // Ends in LF then CR, so text mode stores "\r\n\r" and binary mode stores "\n\r". The expected
    // disk bytes therefore depend on the mode of the case.
    const std::string fresh = "Sam Sender: hi there\n\r";
    struct Fault {
        faulty::Fault fault;
        int err;
    } faults[] = {
        {faulty::Fault::error, ENOSPC},
        {faulty::Fault::error, EIO},
        {faulty::Fault::error, EACCES},
        {faulty::Fault::short_call, 0},
    };
    struct Case {
        const char *what;
        std::optional<std::string> old;
        DosMode mode;
    } cases[] = {
        {"a new page", std::nullopt, DosMode::write_text},
        {"over an older page", std::string(200, 'x'), DosMode::write_text},
        {"a binary record", std::string("old\r\n", 5), DosMode::write_binary},
    };
    auto names = [&] {
        std::set<std::string> found;
        for (const auto &e : std::filesystem::directory_iterator(c))
            found.insert(e.path().filename());
        return found;
    };
    for (const auto &k : cases) {
        std::string disk = fresh;
        if (k.mode == DosMode::write_text) disk = "Sam Sender: hi there\r\n\r";
        long total = 0;
        // The first pass runs without a fault to count the host calls. It sets total, resets at to
        // 0 and breaks, so the loop's increment starts the real passes at call 1. If the count is
        // 3, calls 1, 2 and 3 are then each tried with all four faults.
        for (long at = 1; total == 0 || at <= total; ++at) {
            for (const Fault &f : faults) {
                // The starting state is rebuilt for every fault, because the run before may have
                // replaced the file.
                if (k.old)
                    put(c + "/PAGE.001", *k.old);
                else
                    std::filesystem::remove(c + "/PAGE.001");
                faulty::install({total == 0 ? 0 : at, f.fault, f.err});
                DosFile *file = dos_open("PAGE.001", k.mode);
                int wrote =
                    file ? dos_write(file, fresh.data(), fresh.size()) : -1;
                int closed = file ? dos_close(file) : -1;
                long made = faulty::calls;
                faulty::uninstall();
                std::string where = std::string(k.what) + ", call " +
                                    std::to_string(at) + " of " +
                                    std::to_string(total);
                if (total == 0) {
                    ASSERT_EQ(wrote, 0) << where;
                    ASSERT_EQ(closed, 0) << where;
                    total = made;
                    at = 0;
                    break;
                }
                std::set<std::string> left = names();
                // Success is allowed even with a fault installed, since a short write can be
                // completed by a further call. What is not allowed is reporting success without
                // the whole new content on disk.
                if (wrote == 0 && closed == 0) {
                    EXPECT_EQ(get(c + "/PAGE.001"), disk) << where;
                } else if (k.old) {
                    EXPECT_EQ(get(c + "/PAGE.001"), *k.old) << where;
                } else {
                    EXPECT_EQ(left.count("PAGE.001"), 0u) << where;
                }
                left.erase("PAGE.001");
                if (!left.empty()) {
                    // Only a file beside whose removal failed may stay.
                    EXPECT_EQ(left.size(), 1u) << where;
                    for (const std::string &n : left) {
                        // rfind with position 0 tests for a leading dot, the only kind of name a
                        // leftover may have. It is removed so that it does not count against the
                        // next run.
                        EXPECT_EQ(n.rfind(".", 0), 0u) << where << ": " << n;
                        std::filesystem::remove(c + "/" + n);
                    }
                }
            }
        }
        // Guards the count itself: open, write and close make at least three calls, and a lower
        // number would mean the faults were not reaching them all.
        EXPECT_GE(total, 3) << k.what;
    }
}

// An existing file's mode wins over the umask: 0604 under mask 022 stays 0604, where a new file
// would get 0644. New files get 0666 less the mask, so 077 gives 0600.
TEST_F(DosFiles, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    struct Case {
        bool exists;
        mode_t old_mode, mask, want;
    } cases[] = {
        {true, 0640, 0, 0640},
        {true, 0604, 022, 0604},
        {false, 0, 022, 0644},
        {false, 0, 077, 0600},
    };
    for (const auto &k : cases) {
        std::filesystem::remove(c + "/PAGE.002");
        if (k.exists) {
            put(c + "/PAGE.002", "old");
            ASSERT_EQ(chmod((c + "/PAGE.002").c_str(), k.old_mode), 0);
        }
        mode_t was = umask(k.mask);
        DosFile *f = dos_open("PAGE.002", DosMode::write_text);
        umask(was);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(dos_write(f, "new\n", 4), 0);
        EXPECT_EQ(dos_close(f), 0);
        struct stat st;
        ASSERT_EQ(stat((c + "/PAGE.002").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, k.want) << std::oct << k.old_mode;
        EXPECT_EQ(get(c + "/PAGE.002"), "new\r\n");
    }
}

} // namespace
