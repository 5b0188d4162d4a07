// mkboard: lays out a sample board for the door, and writes single host
// record files for test fixtures.
//
//   mkboard DIR                          a whole sample board under DIR
//   mkboard whoson FILE NAME CODE        one node status record
//   mkboard questions FILE label...      a question file (gr.que)
//   mkboard guests FILE name...          a guest list (guest.usr)
//   mkboard answers FILE answer...       one guest's answers (user<N>)
//   mkboard dropfile NAME DIR [MIN [NODE]] [LINE]
//                                        a board's drop file (DOOR.SYS,
//                                        DOOR32.SYS, ...) for a local caller,
//                                        or with LINE for a remote one:
//                                        --socket FD, or --com N [--bps RATE]
//                                        [--handle FD]; BBSDEV.DRP also
//                                        --stdio, --deadline TIME and
//                                        --charset NAME
//
// DIR is the host directory that drive C: maps to (DOOR_DRIVE_C=DIR).
#include "help_asked.h"
#include "sample_door_cfg.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Record layouts of the host's files.
constexpr std::size_t whoson_size = 128;
// A full 31-character name takes bytes 0 to 30 and runs right up to the code at byte 31, so its
// length has to bound a read of it as well as the NUL.
constexpr std::size_t whoson_name = 31; // NUL-terminated unless 31 long
constexpr std::size_t whoson_code_at = 31;

// The label slots close the file: 2511 + 31 * 16 = 3007. A change to the slot size or the number
// of questions has to keep that sum, or the last labels land past the end of the buffer.
constexpr std::size_t que_size = 3007;
constexpr std::size_t que_labels_at = 2511;
constexpr std::size_t que_slot = 16;
constexpr std::size_t questions = 31;

// A slot holds 39 characters and a NUL. The largest list takes 2 + 40 * 1000 = 40002 bytes, the
// extra slot being the unused slot 0.
constexpr std::size_t guest_slot = 40;
constexpr std::size_t max_guests = 999;

// A two-byte head and 31 answer slots: 2 + 71 * 31 = 2203. The `questions` limit is shared with
// the question file, so answer k always has a label slot k to belong to.
constexpr std::size_t user_size = 2203;
constexpr std::size_t user_slot = 71;

// Thrown for bad arguments from any depth and caught in main, which prints `what` ahead of the
// usage text and exits with 2. An empty `what` means the usage text alone says enough.
struct UsageError {
    std::string what;
};

// Copies the characters without a NUL and without a bounds check. The terminator is the zero
// already in the buffer, so callers hand in a zero-filled record and check the length first.
void put_string(Bytes &b, std::size_t at, std::string_view s) {
    std::memcpy(b.data() + at, s.data(), s.size());
}

// Low byte first, whatever the byte order of the machine: 999 is 0x03E7 and is stored as E7 03.
// Bits above the sixteenth are dropped, so callers limit the value beforehand.
void put_u16(Bytes &b, std::size_t at, unsigned v) {
    b[at] = static_cast<unsigned char>(v & 0xff);
    b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
}

// Each field must fit its slot with room for the NUL; a too-long value is a
// usage error rather than a silently cut one, so fixtures stay exact.
void check_fits(std::string_view what, std::string_view s, std::size_t max) {
    // `max` counts characters without the NUL. The slotted files pass their slot size less one,
    // while the node record passes its full 31 because that name may go unterminated.
    if (s.size() > max)
        throw UsageError{std::string(what) + " \"" + std::string(s) +
                         "\" is longer than " + std::to_string(max) +
                         " characters"};
}

// Bytes 0 to 30 take the name and bytes 31 and 32 the code, so code 3 is stored as 03 00. The rest
// of the 128 bytes stays zero.
Bytes whoson_record(std::string_view name, unsigned code) {
    check_fits("name", name, whoson_name);
    Bytes b(whoson_size, 0);
    put_string(b, 0, name);
    put_u16(b, whoson_code_at, code);
    return b;
}

// Builds the full 3007 bytes however few labels are given; slots without a label stay zero and
// read as empty strings.
Bytes question_file(const std::vector<std::string> &labels) {
    if (labels.size() > questions) throw UsageError{"at most 31 labels"};
    Bytes b(que_size, 0);
    // Label k starts at 2511 + 16 * k: the first at 2511, the thirty-first at 2991, which ends
    // exactly at the end of the file.
    for (std::size_t k = 0; k < labels.size(); ++k) {
        check_fits("label", labels[k], que_slot - 1);
        put_string(b, que_labels_at + que_slot * k, labels[k]);
    }
    return b;
}

// The count, the unused slot 0, then one slot per guest; the file ends
// after the last guest, as the door reads short lists.
Bytes guest_file(const std::vector<std::string> &names) {
    if (names.size() > max_guests) throw UsageError{"at most 999 guests"};
    // The extra slot is the unused slot 0. Four guests make 2 + 40 * 5 = 202 bytes, and an empty
    // list is still 42 bytes with a count of 0.
    Bytes b(2 + guest_slot * (names.size() + 1), 0);
    put_u16(b, 0, static_cast<unsigned>(names.size()));
    for (std::size_t k = 0; k < names.size(); ++k) {
        check_fits("guest name", names[k], guest_slot - 1);
        // Guests count from 1 in the file, so names[0] goes to byte 42 and names[1] to byte 82.
        // Using k without the + 1 would put the first guest into the unused slot.
        put_string(b, 2 + guest_slot * (k + 1), names[k]);
    }
    return b;
}

// Answers follow the order of the question file's labels; nothing in the record names the
// question. Missing answers at the end stay empty.
Bytes answer_file(const std::vector<std::string> &answers) {
    if (answers.size() > questions) throw UsageError{"at most 31 answers"};
    Bytes b(user_size, 0);
    for (std::size_t k = 0; k < answers.size(); ++k) {
        check_fits("answer", answers[k], user_slot - 1);
        // Answer k starts at 2 + 71 * k: the first at byte 2, the second at 73, the last possible
        // at 2132. The two bytes ahead of them stay zero.
        put_string(b, 2 + user_slot * k, answers[k]);
    }
    return b;
}

// Replaces whatever the file held. Binary mode keeps the bytes as given, which the records and the
// CR LF text both need. On failure it reports the error itself, so callers only turn the result
// into an exit status.
bool write_file(const fs::path &path, const void *data, std::size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(static_cast<const char *>(data),
                  static_cast<std::streamsize>(n));
    // Closing here pushes the buffered bytes out while the result can still be tested. Left to the
    // destructor, a full disk could go unnoticed and the function would return true.
    if (out) out.close();
    if (!out) {
        std::fprintf(stderr, "mkboard: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

bool write_file(const fs::path &path, const Bytes &b) {
    return write_file(path, b.data(), b.size());
}

// DOS text: every line ends in CR LF.
bool write_dos_text(const fs::path &path,
                    const std::vector<std::string> &lines) {
    // The text is joined first and written in one call, so it passes through the same error
    // handling as the binary records.
    std::string text;
    for (const auto &line : lines)
        text += line + "\r\n";
    return write_file(path, text.data(), text.size());
}

// --- the sample board -------------------------------------------------

const std::vector<std::string> sample_labels = {
    "Real name", "Handle",      "Password",     "City",     "Age",
    "Computer",  "Modem speed", "Sex",          "Phone",    "Occupation",
    "Hobbies",   "Referred by", "Favorite BBS", "Software", "Editor",
    "Protocol",  "Terminal",    "Languages",    "Music",    "Books",
    "Films",     "Sports",      "Pets",         "Food",     "Drink",
    "Birthday",  "Country",     "State",        "Zip code", "Network",
    "Comments",
};

// Position is the only link between an answer and its question: the seventh entry belongs to the
// seventh label, "Modem speed".
struct Guest {
    std::vector<std::string> answers; // in question order, 31 of them
};

// "smi" finds John Smith, who is also node 2's caller; Mia Goldsmith comes
// after him.
const std::vector<std::string> sample_guests = {"Ada Lovelace", "John Smith",
                                                "Mia Goldsmith", "Ella Vance"};

// Kept in step with sample_guests: entry i belongs to guest i and becomes the file USER<i+1>, so
// Ada Lovelace's answers are USER1. Adding or reordering guests means changing both lists alike.
const std::vector<Guest> sample_answers = {
    {{"Augusta Ada King",
      "Countess",
      "-",
      "London",
      "36",
      "Analytical Engine",
      "2400",
      "F",
      "555-0101",
      "Mathematician",
      "Poetical science",
      "The sysop",
      "Quorvale Station",
      "Telix",
      "QEdit",
      "Zmodem",
      "ANSI",
      "English, French",
      "Opera",
      "Byron, of course",
      "None",
      "Riding",
      "A cat",
      "Tea cakes",
      "Tea",
      "Dec 10",
      "England",
      "-",
      "W1",
      "FidoNet",
      "Notes on the engine are in file area 3."}},
    {{"John Smith",
      "Jsmith",
      "-",
      "Springfield",
      "41",
      "386DX-33",
      "9600",
      "M",
      "555-0103",
      "Teacher",
      "Chess",
      "Ella Vance",
      "Quorvale Station",
      "Qmodem",
      "Edit",
      "Zmodem",
      "ANSI",
      "English",
      "Jazz",
      "Asimov",
      "Casablanca",
      "Baseball",
      "A dog",
      "Pizza",
      "Root beer",
      "Jul 4",
      "USA",
      "IL",
      "62701",
      "FidoNet",
      "Looking for chess players."}},
    {{"Mia Goldsmith", "Goldie",   "-",        "Portland", "29",
      "Amiga 500",     "14400",    "F",        "555-0102", "Jeweller",
      "Demos",         "A flyer",  "The Well", "Terminus", "CygnusEd",
      "Ymodem",        "ANSI",     "English",  "Synthpop", "Le Guin",
      "Blade Runner",  "Climbing", "Two rats", "Pho",      "Coffee",
      "Apr 2",         "USA",      "OR",       "97201",    "WWIVnet",
      "Hi all!"}},
    {{"Ella Vance",      "Ellie",      "-",        "Toronto",  "33",
      "Atari ST",        "2400",       "F",        "555-0104", "Nurse",
      "Knitting",        "John Smith", "None yet", "Flash",    "Vi",
      "Kermit",          "VT100",      "English",  "Folk",     "Atwood",
      "Metropolis",      "Hockey",     "A parrot", "Poutine",  "Milk",
      "Nov 23",          "Canada",     "ON",       "M5V",      "None",
      "Glad to be here."}},
};

// The number goes only into the file name, such as WHOSON.2; the record itself holds just the name
// and the code.
struct Node {
    int number;
    const char *name;
    unsigned code;
};

// Node 3 has no file: an idle node.
const Node sample_nodes[] = {
    {1, "Sysop", 4},      // In A Door
    {2, "JOHN SMITH", 3}, // Entering A message
    {4, "ELLA VANCE", 2}, // Transferring Files
};

// Checks for an earlier board, creates the directories, then writes the files. Returns 0 when all
// is written and 1 at the first failure, after a message on stderr; whatever was made by then
// stays on disk.
int make_board(const fs::path &dir) {
    const fs::path door = dir / "DOORS" / "VELNORA";
    const fs::path mwork = dir / "BBS" / "MWORK";
    const fs::path guestreg = dir / "BBS" / "GUESTREG";

    // Nothing is created until all three have been looked for, so a refusal leaves the directory
    // as it was. For the door only SYSOP.CFG counts: its directory may exist already, but an
    // existing MWORK or GUESTREG stops the run.
    for (const fs::path &p : {door / "SYSOP.CFG", mwork, guestreg}) {
        std::error_code ec;
        if (fs::exists(p, ec)) {
            std::fprintf(stderr,
                         "mkboard: %s already holds a board (%s exists); "
                         "remove it or choose another directory\n",
                         dir.c_str(), p.c_str());
            return 1;
        }
    }
    // create_directories makes the missing parents as well and does not treat an existing
    // directory as an error, so DIR itself need not exist beforehand.
    for (const fs::path &p : {door, mwork, guestreg}) {
        std::error_code ec;
        fs::create_directories(p, ec);
        if (ec) {
            std::fprintf(stderr, "mkboard: cannot create %s: %s\n", p.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }

    // The two paths have to name the directories created above as seen through drive C:. With C:
    // mapped to DIR, C:\BBS\MWORK is DIR/BBS/MWORK. Moving either directory means changing its
    // line here too.
    bool ok = write_dos_text(door / "SYSOP.CFG", {
                                                     "Quorvale Station",
                                                     "Mara Quill",
                                                     "1987",
                                                     "255",
                                                     "N",
                                                     "N",
                                                     "4",
                                                     "C:\\BBS\\MWORK",
                                                     "C:\\BBS\\GUESTREG",
                                                 });
    // The kit reads door.cfg only when the door is started with options
    // (velnora -local, or by a board); DOS line ends, as a sysop's editor
    // on the board would leave them.
    std::string cfg;
    // Puts a CR before every LF, so "a\nb" becomes "a\r\nb". The sample text must have bare LF
    // line ends, since a CR already there would be doubled.
    for (char c : std::string_view(sample_door_cfg)) {
        if (c == '\n') cfg += '\r';
        cfg += c;
    }
    // From here each write runs only while `ok` is still true, so the first failure skips the rest
    // and its message is the only one printed.
    ok = ok && write_file(door / "DOOR.CFG", cfg.data(), cfg.size());
    for (const Node &n : sample_nodes)
        ok = ok && write_file(mwork / ("WHOSON." + std::to_string(n.number)),
                              whoson_record(n.name, n.code));
    ok = ok && write_file(guestreg / "GR.QUE", question_file(sample_labels));
    ok = ok && write_file(guestreg / "GUEST.USR", guest_file(sample_guests));
    for (std::size_t i = 0; ok && i < sample_answers.size(); ++i)
        ok = write_file(guestreg / ("USER" + std::to_string(i + 1)),
                        answer_file(sample_answers[i].answers));
    if (!ok) return 1;

    // The door is built beside this tool; name it by its full path, as it
    // is not on PATH.
    std::error_code ec;
    // /proc/self/exe is Linux's link to the running program. If it cannot be resolved or no
    // velnora lies beside it, the printed command falls back to the bare name.
    fs::path velnora =
        fs::canonical("/proc/self/exe", ec).parent_path() / "velnora";
    if (ec || !fs::exists(velnora, ec)) velnora = "velnora";
    // The paths are made absolute so that the printed command works from any directory, even when
    // DIR was given as a relative path.
    std::printf("sample board laid out in %s\n"
                "run the door on it with:\n"
                "  cd %s && DOOR_DRIVE_C=%s %s local\n",
                dir.c_str(), fs::absolute(door).c_str(),
                fs::absolute(dir).c_str(), velnora.c_str());
    return 0;
}

// --- drop files ---------------------------------------------------------

// The caller a board would hand over: the sysop at the board's own console,
// so the door runs on the local console as `velnora local` does, but with
// the drop file's name, time and node.
//
// A remote caller instead: on a telnet socket the board hands over by its
// descriptor (DOOR32.SYS comm type 2; the other files cannot carry one and
// say COM1 at 38400, as Synchronet writes them, and the door is started
// with -HANDLE), or on COM<com> at a rate (DOOR32.SYS: comm type 1 with an
// open descriptor of the port).
struct DropCaller {
    // No option changes the name, alias, location or security level. The writers count on these
    // short values, above all exitinfo_record, which stores the strings without a length check.
    std::string name = "Mara Quill";
    std::string alias = "Sysop";
    std::string location = "Lantern Quay";
    int security = 255;
    int minutes = 60;
    int node = 1;
    bool socket = false;
    int com = 0; // 0: local
    // Stays 0 for a local caller. For a remote one take_line_options fills in --bps or the default
    // of 38400.
    long bps = 0;
    // Holds the socket's descriptor after --socket and the serial port's after --handle. -1 means
    // none was given, which make_drop_file tests before it writes DOOR32.SYS for a COM caller.
    int handle = -1;

    // BBSDEV.DRP only: the caller on standard input and output, the
    // logoff deadline as written (unset: MINUTES from now; empty: none),
    // the character set.
    bool stdio = false;
    std::optional<std::string> deadline;
    std::string charset = "IBM437";

    // A caller on standard input and output does not count as remote: it has no port and no rate,
    // and the serial options are refused for it.
    bool remote() const { return socket || com > 0; }
    // A local caller gives COM0, a socket caller COM1 as a placeholder, and a serial caller its
    // own port.
    int com_port() const { return socket ? 1 : com; }
    long rate() const { return remote() ? bps : 0; }
};

// Changes only the ASCII letters a to z, independent of the locale; other bytes pass through
// unchanged.
std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Fields are known by line number alone, so fixed and empty entries must stay in place; there are
// 52 lines. Time left appears twice, in seconds and in minutes. The seconds are capped at 32767:
// 60 minutes give 3600, while 547 minutes would give 32820 and are written as 32767.
std::vector<std::string> doorsys_lines(const DropCaller &c) {
    const std::string m = std::to_string(c.minutes);
    return {"COM" + std::to_string(c.com_port()) + ":",
            std::to_string(c.rate()),
            "8",
            std::to_string(c.node),
            std::to_string(c.rate()),
            "Y",
            "N",
            "Y",
            "Y",
            c.name,
            c.location,
            "555-0100",
            "555-0100",
            "",
            std::to_string(c.security),
            "1",
            "01/01/26",
            std::to_string(std::min(c.minutes * 60, 32767)),
            m,
            "GR",
            "24",
            "Y",
            "",
            "0",
            "01/01/99",
            "1",
            "Z",
            "0",
            "0",
            "0",
            "9999",
            "01/01/70",
            "C:\\BBS\\",
            "C:\\BBS\\",
            "Mara Quill",
            c.alias,
            "00:00",
            "Y",
            "N",
            "Y",
            "7",
            "0",
            "01/01/26",
            "00:00",
            "00:00",
            "99",
            "0",
            "0",
            "0",
            "",
            "0",
            "0"};
}

std::vector<std::string> door32_lines(const DropCaller &c) {
    // Comm type 0 and 0 BPS: no line to the caller but this terminal.
    const char *comm = c.socket ? "2" : c.com > 0 ? "1" : "0";
    // The descriptor line is 0 for a local caller. For a COM caller make_drop_file has already
    // insisted on --handle, so the -1 that marks a missing descriptor never reaches the file.
    return {comm,
            std::to_string(c.remote() ? c.handle : 0),
            std::to_string(c.rate()),
            "Quorvale Station",
            "1",
            c.name,
            c.alias,
            std::to_string(c.security),
            std::to_string(c.minutes),
            "1",
            std::to_string(c.node)};
}

// MINUTES from now, in UTC, as BBSDEV.DRP writes its deadline.
std::string deadline_in(int minutes) {
    // The product is formed in time_t, and 60 minutes move the time on by 3600 seconds.
    std::time_t t = std::time(nullptr) + std::time_t{60} * minutes;
    std::tm utc{};
    // gmtime_r gives UTC, which the Z at the end of the format promises; local time here would
    // shift the deadline by the zone's offset. The text is 20 characters for a four-digit year,
    // well within the buffer.
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The deadline has three states: unset gives the time MINUTES from now, an empty string gives an
// empty line for no deadline, and other text is written as it came. value_or keeps the empty
// string because the optional does hold a value then.
std::vector<std::string> bbsdev_lines(const DropCaller &c) {
    if (c.com > 0)
        throw UsageError{"BBSDEV.DRP's serial kinds are not written: the "
                         "door has no path for them"};
    // COM callers were refused above and take_line_options refuses --socket together with --stdio,
    // so at most one of these tests holds. Only the socket kind fills the descriptor line after
    // it.
    const char *kind = c.socket ? "socket" : c.stdio ? "stdio" : "local";
    return {"1.0",
            kind,
            c.socket ? std::to_string(c.handle) : "",
            c.name,
            "1",
            "80",
            "24",
            "Y",
            "N",
            "",
            c.deadline.value_or(deadline_in(c.minutes)),
            c.charset,
            "en-US",
            "Quorvale BBS 1.0",
            "Quorvale Station",
            "Mara Quill",
            std::to_string(c.security),
            std::to_string(c.node),
            "N"};
}

std::vector<std::string> dorinfo_lines(const DropCaller &c) {
    // The file wants first and last name on separate lines, so the name is cut at its first space:
    // "Mara Quill" gives MARA and QUILL. A name without a space goes whole into the first line and
    // leaves the second empty.
    const std::size_t sp = c.name.find(' ');
    return {"QUORVALE STATION",
            "MARA",
            "QUILL",
            "COM" + std::to_string(c.com_port()),
            std::to_string(c.rate()) + " BAUD,N,8,1",
            "0",
            upper(c.name.substr(0, sp)),
            sp == std::string::npos ? "" : upper(c.name.substr(sp + 1)),
            upper(c.location),
            "1",
            std::to_string(c.security),
            std::to_string(c.minutes),
            "-1"};
}

// Time left is written in seconds with two decimals and without the cap used for DOOR.SYS: 60
// minutes become "3600.00". The remote flag is separate from the rate and port lines further down;
// all three come from the same caller, so they agree.
std::vector<std::string> chain_lines(const DropCaller &c) {
    return {"1",
            upper(c.alias),
            upper(c.name),
            "",
            "40",
            "F",
            "0.00",
            "01/01/26",
            "80",
            "24",
            std::to_string(c.security),
            "0",
            "1",
            "1",
            c.remote() ? "1" : "0",
            std::to_string(c.minutes * 60) + ".00",
            "C:\\BBS\\",
            "C:\\BBS\\",
            "NODE.LOG",
            std::to_string(c.rate()),
            std::to_string(c.com_port()),
            "Quorvale Station",
            "Mara Quill",
            "0",
            "0",
            "0",
            "0",
            "0",
            "0",
            "8N1"};
}

// The fourth line is the first name, the part of the name before its first space, or all of it if
// there is none. The minutes appear on two lines, both from the same field, and have to stay
// equal.
std::vector<std::string> sfdoors_lines(const DropCaller &c) {
    return {"1",
            c.name,
            "",
            c.name.substr(0, c.name.find(' ')),
            std::to_string(c.rate()),
            std::to_string(c.com_port()),
            std::to_string(c.minutes),
            "0",
            "C:\\BBS\\",
            "TRUE",
            std::to_string(c.security),
            "0",
            "0",
            std::to_string(c.minutes),
            "0",
            "0",
            "FALSE",
            "FALSE",
            "FALSE",
            "0",
            "FALSE",
            "0",
            "0",
            std::to_string(c.node),
            "99",
            "0",
            "0",
            "0",
            "0",
            "0",
            "555-0100",
            c.location};
}

// Whether the caller is remote shows in two places, the 6 or 5 on the second line and the word
// REMOTE or LOCAL further down. Both come from remote(), so they cannot disagree.
std::vector<std::string> callinfo_lines(const DropCaller &c) {
    return {c.name,
            c.remote() ? "6" : "5",
            c.location,
            std::to_string(c.security),
            std::to_string(c.minutes),
            "COLOR",
            "",
            "1",
            "0",
            "00:00",
            "00:00 01/01/26",
            "A",
            "0",
            "99",
            "0",
            "9999",
            "555-0100",
            "01/01/26 00:00",
            "EXPERT",
            "All",
            "01/01/26",
            "1",
            "24",
            "0",
            "0",
            "0",
            "8  { Databits }",
            c.remote() ? "REMOTE" : "LOCAL",
            "COM" + std::to_string(c.com_port()),
            "01/01/70",
            std::to_string(c.rate()),
            "FALSE",
            "Normal Connection",
            "01/01/26 00:00",
            std::to_string(c.node),
            "0"};
}

// RemoteAccess's EXITINFO.BBS, 2363 bytes: Baud 0 is a local caller; a
// Word holds the rate, 11520 standing for 115200. It names no port.
Bytes exitinfo_record(const DropCaller &c) {
    Bytes b(2363, 0);
    const long rate = c.rate() == 115200 ? 11520 : c.rate();
    if (rate > 0xffff)
        throw UsageError{"EXITINFO.BBS holds no rate of " +
                         std::to_string(c.rate())};
    // A socket caller passes this test because its `com` is 0; it counts as COM1 here, just as
    // com_port() has it.
    if (c.com > 1)
        throw UsageError{"EXITINFO.BBS names no port: its caller is on COM1"};
    put_u16(b, 0, static_cast<unsigned>(rate));
    // Strings here carry their length in front instead of a NUL behind: "Mara Quill" at 241 puts
    // 10 in byte 241 and the letters in bytes 242 to 251.
    auto pascal = [&](std::size_t at, std::string_view s) {
        b[at] = static_cast<unsigned char>(s.size());
        put_string(b, at + 1, s);
    };
    pascal(241, c.name);
    pascal(277, c.location);
    pascal(507, c.alias);
    b[675] = 0x02 | 0x04 | 0x08; // clear screen, more prompt, ANSI
    put_u16(b, 691, static_cast<unsigned>(c.security));
    put_u16(b, 723, 24);
    put_u16(b, 1293, static_cast<unsigned>(c.minutes));
    return b;
}

// Accepts plain decimal digits only, with both bounds included; anything else becomes a usage
// error that names the option and its range.
int parse_small(const char *text, const char *what, int lo, int hi) {
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // strtol would skip leading blanks and take a sign, so the first character must be a digit;
    // that also refuses the empty string. The test of *end refuses trailing text such as "12x",
    // and errno catches a number too large for long.
    if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || v < lo ||
        v > hi)
        throw UsageError{std::string(what) + " \"" + text +
                         "\" is not a number from " + std::to_string(lo) +
                         " to " + std::to_string(hi)};
    return static_cast<int>(v);
}

// Takes --socket FD, --com N, --bps RATE and --handle FD out of the
// arguments into the caller.
std::vector<std::string> take_line_options(const std::vector<std::string> &in,
                                           DropCaller &c) {
    // Whatever is not a known option is passed on in order, so options may stand before, between
    // or after the positional arguments. A mistyped option ends up here too and is then taken as a
    // positional argument.
    std::vector<std::string> rest;
    bool bps_given = false, handle_given = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::string &a = in[i];
        if (a == "--stdio") {
            c.stdio = true;
            continue;
        }
        if (a != "--socket" && a != "--com" && a != "--bps" &&
            a != "--handle" && a != "--deadline" && a != "--charset") {
            rest.push_back(a);
            continue;
        }
        if (i + 1 == in.size()) throw UsageError{a + " needs a value"};
        // Steps past the value so the loop does not look at it again. The next argument is taken
        // as the value whatever it looks like: in "--com --bps", "--bps" is read as the port and
        // refused as no number.
        const char *v = in[++i].c_str();
        if (a == "--deadline") {
            // "none" is stored as an empty string, not as an unset optional, because unset means
            // MINUTES from now.
            c.deadline = std::string_view(v) == "none" ? "" : v;
        } else if (a == "--charset") {
            c.charset = v;
        } else if (a == "--socket") {
            c.socket = true;
            c.handle = parse_small(v, "socket descriptor", 0, 65535);
        } else if (a == "--com") {
            c.com = parse_small(v, "COM port", 1, 255);
        } else if (a == "--bps") {
            c.bps = parse_small(v, "rate", 1, 2147483647);
            bps_given = true;
        } else {
            c.handle = parse_small(v, "descriptor", 0, 65535);
            handle_given = true;
        }
    }
    // The combinations are checked after the loop, once all options are known, so their order on
    // the command line makes no difference.
    if (c.socket && c.com > 0)
        throw UsageError{"a caller is on --socket or on --com, not both"};
    if (c.stdio && c.remote())
        throw UsageError{"a caller is on --stdio or on --socket or --com, "
                         "not both"};
    if (bps_given && !c.remote())
        throw UsageError{"--bps is the rate of a remote caller: add --socket "
                         "or --com"};
    // `com` is 0 for a socket caller as well, so --handle cannot override the descriptor that
    // --socket has set.
    if (handle_given && c.com == 0)
        throw UsageError{"--handle is a serial port's descriptor: add --com"};
    // The default rate waits until after the --bps check and goes only to a remote caller.
    if (c.remote() && !bps_given) c.bps = 38400;
    return rest;
}

// Options come out first, which leaves NAME DIR [MINUTES [NODE]]. All checks and the building of
// the contents come before the file is opened, so a usage error leaves an existing drop file
// untouched.
int make_drop_file(const std::vector<std::string> &all) {
    DropCaller caller;
    const std::vector<std::string> args = take_line_options(all, caller);
    if (args.size() < 2 || args.size() > 4) throw UsageError{};
    if (args.size() > 2)
        caller.minutes = parse_small(args[2].c_str(), "minutes", 0, 32767);
    if (args.size() > 3)
        caller.node = parse_small(args[3].c_str(), "node", 1, 255);
    // The format is chosen without regard to case, but the file keeps the spelling given: door.sys
    // is written as door.sys with the contents of DOOR.SYS.
    const std::string name = upper(args[0]);
    const fs::path path = fs::path(args[1]) / args[0];
    // This one is a binary record, not lines of text, so it leaves here before the line writers
    // are chosen.
    if (name == "EXITINFO.BBS")
        return write_file(path, exitinfo_record(caller)) ? 0 : 1;
    if (name != "BBSDEV.DRP" &&
        (caller.stdio || caller.deadline || caller.charset != "IBM437"))
        throw UsageError{"--stdio, --deadline and --charset are BBSDEV.DRP's"};
    if (name == "DOOR32.SYS" && caller.com > 0 && caller.handle < 0)
        throw UsageError{"DOOR32.SYS names a serial caller by the open "
                         "port's descriptor: add --handle FD"};
    std::vector<std::string> lines;
    if (name == "BBSDEV.DRP")
        lines = bbsdev_lines(caller);
    else if (name == "DOOR.SYS")
        lines = doorsys_lines(caller);
    else if (name == "DOOR32.SYS")
        lines = door32_lines(caller);
    else if (name == "DORINFO1.DEF")
        lines = dorinfo_lines(caller);
    else if (name == "CHAIN.TXT")
        lines = chain_lines(caller);
    else if (name == "SFDOORS.DAT")
        lines = sfdoors_lines(caller);
    else if (name == "CALLINFO.BBS")
        lines = callinfo_lines(caller);
    else
        throw UsageError{"\"" + args[0] +
                         "\" is none of BBSDEV.DRP, DOOR.SYS, DOOR32.SYS, "
                         "DORINFO1.DEF, EXITINFO.BBS, CHAIN.TXT, SFDOORS.DAT, "
                         "CALLINFO.BBS"};
    if (!write_dos_text(path, lines)) return 1;
    std::string line = "a local caller";
    if (caller.socket)
        line = "a caller on socket " + std::to_string(caller.handle);
    else if (caller.stdio)
        line = "a caller on standard input and output";
    else if (caller.com > 0)
        line = "a caller on COM" + std::to_string(caller.com) + " at " +
               std::to_string(caller.bps) + " bps";
    std::printf("%s written for %s, %s, with %d minutes\n", path.c_str(),
                line.c_str(), caller.name.c_str(), caller.minutes);
    // The descriptor is in none of these files, so it has to reach the door on its command line;
    // DOOR32.SYS and BBSDEV.DRP carry it themselves.
    if (caller.socket && name != "DOOR32.SYS" && name != "BBSDEV.DRP")
        std::printf("%s names no socket: start the door with -HANDLE %d\n",
                    args[0].c_str(), caller.handle);
    return 0;
}

// --- command line -----------------------------------------------------

void usage(std::FILE *to) {
    std::fputs(
        "usage: mkboard DIR                      lay out a sample board\n"
        "       mkboard whoson FILE NAME CODE    write one node status record\n"
        "       mkboard questions FILE LABEL...  write a question file\n"
        "       mkboard guests FILE NAME...      write a guest list\n"
        "       mkboard answers FILE ANSWER...   write a guest's answers\n"
        "       mkboard dropfile NAME DIR [MINUTES [NODE]] [LINE]\n"
        "                                        write a board's drop file\n"
        "                                        (DOOR.SYS, DOOR32.SYS, ...)\n"
        "LINE, for a remote caller: --socket FD (a telnet socket handed\n"
        "over), or --com N [--bps RATE] [--handle FD] (a serial port;\n"
        "DOOR32.SYS needs the port's open descriptor); RATE is 38400\n"
        "unless given. BBSDEV.DRP also takes --stdio (the caller on\n"
        "standard input and output), --deadline TIME (the logoff deadline\n"
        "as written, 2026-08-29T20:00:00Z, or none; else MINUTES from now)\n"
        "and --charset NAME (line 12, IBM437 unless given).\n"
        "DIR is the directory that drive C: maps to (DOOR_DRIVE_C=DIR).\n",
        to);
}

// The limit is that of the two-byte field in the node record: 65536 would be stored as 0. The test
// for a leading digit matters here because strtoul takes "-1" and wraps it to a huge value.
unsigned parse_code(const char *text) {
    char *end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || v > 0xffff)
        throw UsageError{std::string("activity code \"") + text +
                         "\" is not a number from 0 to 65535"};
    return static_cast<unsigned>(v);
}

int run(int argc, char **argv) {
    if (argc < 2) throw UsageError{};
    const std::string_view cmd = argv[1];
    // With a single argument both ends are the same pointer and the list is empty.
    const std::vector<std::string> rest(argv + 2, argv + argc);

    if (cmd == "whoson") {
        if (rest.size() != 3) throw UsageError{};
        return write_file(rest[0],
                          whoson_record(rest[1], parse_code(rest[2].c_str())))
                   ? 0
                   : 1;
    }
    if (cmd == "questions" || cmd == "guests" || cmd == "answers") {
        if (rest.empty()) throw UsageError{};
        // The list may be empty. "guests FILE" then writes a list with count 0, and the other two
        // write records of zeros at their full size.
        const std::vector<std::string> items(rest.begin() + 1, rest.end());
        const Bytes b = cmd == "questions" ? question_file(items)
                        : cmd == "guests"  ? guest_file(items)
                                           : answer_file(items);
        return write_file(rest[0], b) ? 0 : 1;
    }
    if (cmd == "dropfile") return make_drop_file(rest);
    // A first word that is no command is taken as DIR. Requiring it to stand alone catches most
    // mistyped commands, and refusing a leading '-' catches mistyped options. A directory named
    // like a command has to be given with a path, as in ./guests.
    if (argc != 2 || cmd.empty() || cmd[0] == '-') throw UsageError{};
    return make_board(argv[1]);
}

} // namespace

int main(int argc, char **argv) {
    // Help is asked for, not an error, so it goes to stdout with status 0, ahead of any look at
    // the arguments by run.
    if (help_asked(argc, argv)) {
        usage(stdout);
        return 0;
    }
    try {
        // The exit status is 0 when the files were written, 1 when the file system refused
        // something and 2 for wrong arguments, so a script can tell the last two apart.
        return run(argc, argv);
    } catch (const UsageError &e) {
        if (!e.what.empty())
            std::fprintf(stderr, "mkboard: %s\n", e.what.c_str());
        usage(stderr);
        return 2;
    }
}
