// Drop files as hosts write them, for the reader and write-back tests: a
// base file per format with lines changed by number, and the reader's
// result as key=value pairs a test can check a few of.
#pragma once

#include "kit/dropfile/drop_formats.h"

#include <map>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// Lines joined with `eol` after each.
inline std::string text(const Lines &lines, const std::string &eol = "\r\n") {
    // The last line gets its ending too, and no lines at all give an empty string.
    std::string s;
    for (const auto &l : lines)
        s += l + eol;
    return s;
}

// `base` with lines changed (1-based); a number past the end extends it.
inline Lines with(Lines base, const std::map<std::size_t, std::string> &edits) {
    for (const auto &[n, v] : edits) {
        if (n > base.size()) base.resize(n);
        base[n - 1] = v;
    }
    return base;
}

// The leading lines of a base file, for a file that ends early. n must not exceed the size of the
// base, or the range runs past its end.
inline Lines first(const Lines &base, std::size_t n) {
    return Lines(base.begin(), base.begin() + static_cast<long>(n));
}

// A remote caller, COM2 at 38400 on node 2, 47 minutes left, as the
// extended DOOR.SYS has it.
inline Lines doorsys_remote() {
    return {"COM2:",
            "38400",
            "8",
            "2",
            "38400",
            "Y",
            "N",
            "Y",
            "Y",
            "John Q Public",
            "Springfield, IL",
            "217 555-0123",
            "217 555-0199",
            "SECRET",
            "50",
            "12",
            "08/22/26",
            "2820",
            "47",
            "GR",
            "24",
            "N",
            "1,2,3",
            "1",
            "12/31/99",
            "7",
            "Z",
            "0",
            "0",
            "0",
            "9999",
            "04/01/70",
            "C:\\BBS\\MAIN\\",
            "C:\\BBS\\GEN\\",
            "Mara Quill",
            "Jqp",
            "00:05",
            "Y",
            "N",
            "Y",
            "7",
            "0",
            "08/21/26",
            "14:02",
            "13:00",
            "99",
            "0",
            "0",
            "0",
            "A comment",
            "0",
            "3"};
}

inline Lines dorinfo_remote() {
    return {"QUORVALE STATION",
            "MARA",
            "QUILL",
            "COM2",
            "38400 BAUD,N,8,1",
            "0",
            "JOHN",
            "Q PUBLIC",
            "SPRINGFIELD, IL",
            "1",
            "50",
            "47",
            "-1"};
}

inline Lines chain_remote() {
    return {"7",
            "JQP",
            "JOHN Q PUBLIC",
            "",
            "41",
            "M",
            "    0.00",
            "08/21/26",
            "80",
            "24",
            "50",
            "0",
            "0",
            "1",
            "1",
            "    2820.00",
            "C:\\GF",
            "C:\\DATA",
            "inst-001.log",
            "38400",
            "2",
            "Quorvale Station",
            "Mara Quill",
            "50000",
            "120",
            "0",
            "0",
            "0",
            "0",
            "8N1",
            "38400",
            "0"};
}

inline Lines sfdoors_remote() {
    return {"7",
            "JOHN Q PUBLIC",
            "SECRET",
            "JOHN",
            "38400",
            "2",
            "47",
            "50000",
            "C:\\SF",
            "TRUE",
            "50",
            "0",
            "0",
            "60",
            "48000",
            "0",
            "FALSE",
            "FALSE",
            "FALSE",
            "38400",
            "FALSE",
            "0",
            "0",
            "2",
            "10",
            "0",
            "1048576",
            "0",
            "0",
            "0",
            "217 555-0123",
            "Springfield, IL"};
}

inline Lines callinfo_remote() {
    return {"JOHN Q PUBLIC",
            "6",
            "Springfield, IL",
            "50",
            "47",
            "COLOR",
            "SECRET",
            "7",
            "2820",
            "14:02",
            "14:02 08/22/26",
            "ABCD",
            "0",
            "99",
            "0",
            "999999",
            "217 555-0123",
            "08/21/26 13:00",
            "EXPERT",
            "All",
            "08/21/26",
            "12",
            "24",
            "1",
            "0",
            "0",
            "8  { Databits }",
            "REMOTE",
            "COM2",
            "04/01/70",
            "38400",
            "TRUE",
            "Normal Connection",
            "08/22/26 14:02",
            "2",
            "0"};
}

inline Lines door32_remote() {
    return {"2",     "7",
            "38400", "Synchronet BBS for Linux  Version 3.22a",
            "7",     "John Q Public",
            "Jqp",   "50",
            "47",    "1",
            "2"};
}

// The reader's result, by key; "none" for a file it refused.
inline std::map<std::string, std::string>
fields(const std::optional<DropInfo> &i) {
    if (!i) return {{"none", "none"}};
    // Indexed by the enum's numeric value, so the order must follow the enum, and a new value
    // needs a name here.
    const char *display[] = {"plain", "ansi", "avatar"};
    // An absent value gives "-", which keeps it apart from a string that is present but empty. The
    // branch is chosen at compile time, because to_string does not accept strings.
    auto opt = [](const auto &v) {
        if constexpr (requires { v->c_str(); })
            return v ? *v : std::string("-");
        else
            return v ? std::to_string(*v) : std::string("-");
    };
    return {
        {"name", i->name},
        {"alias", opt(i->alias)},
        {"location", opt(i->location)},
        {"security", opt(i->security)},
        {"minutes", std::to_string(i->minutes_left)},
        {"display", display[static_cast<int>(i->display)]},
        {"rip", i->rip ? "yes" : "no"},
        {"clear", opt(i->screen_clearing)},
        {"length", std::to_string(i->screen_length)},
        {"system", opt(i->system_name)},
        {"sysop", opt(i->sysop_name)},
        {"node", std::to_string(i->node)},
        {"port", std::to_string(i->port)},
        {"baud", std::to_string(i->baud)},
        {"comm", std::to_string(i->comm_type)},
        {"handle", i->handle_given ? std::to_string(i->handle) : "-"},
    };
}

// "key=value" pairs a case expects.
struct Want {
    std::map<std::string, std::string> pairs;
    Want(std::initializer_list<const char *> kv) {
        for (std::string s : kv) {
            // Splits at the first '=', so "system=A=B" expects "A=B". A bare "none" becomes
            // none=none, the one pair that fields gives for a refused file.
            auto eq = s.find('=');
            pairs[s.substr(0, eq)] =
                eq == std::string::npos ? s : s.substr(eq + 1);
        }
    }
};

// Compares only the keys the case names.
inline std::string mismatches(const std::optional<DropInfo> &got,
                              const Want &want) {
    // An empty result means a match. A key that fields does not give reads as "(absent)", so a
    // misspelt key shows up as a mismatch, as does every ordinary key when the file was refused.
    // Expecting minutes=47 and getting 46 adds: minutes: want "47" got "46";
    auto have = fields(got);
    std::string out;
    for (const auto &[k, v] : want.pairs) {
        auto it = have.find(k);
        std::string actual = it == have.end() ? "(absent)" : it->second;
        if (actual != v)
            out += " " + k + ": want \"" + v + "\" got \"" + actual + "\";";
    }
    return out;
}
