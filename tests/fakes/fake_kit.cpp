/*
 * Stands in for the door kit by keeping the state of a session in a few file-level variables that
 * the `od_` calls write and the `fakekit` functions set up or read back. Output calls append
 * markers or text to one string, and the key waits draw from one queue through `next_key`, so the
 * transcript holds output and waits in the order they happened. Watched files and confinement
 * places are kept apart from that transcript. This state outlives a test, so `reset` has to run
 * before the next one queues keys.
 */
#include "fake_kit.h"

#include "kit/doorkit.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

ODControl od_control;

namespace {
std::string log_text;
std::deque<char> keys;
std::function<void()> changing;
std::vector<std::string> watching;
std::string places_named;

// The marker goes in before the queue is checked, so a wait that ends in `OutOfKeys` still shows
// in the transcript.
char next_key() {
    log_text += "<key>";
    if (keys.empty()) throw fakekit::OutOfKeys{};
    char c = keys.front();
    keys.pop_front();
    return c;
}
} // namespace

namespace fakekit {
void reset() {
    log_text.clear();
    keys.clear();
    changing = nullptr;
    watching.clear();
    places_named.clear();
    od_control = ODControl{};
}
// Adds behind keys still queued, so several calls replay as one sequence.
void push_keys(const std::string &k) {
    keys.insert(keys.end(), k.begin(), k.end());
}
const std::string &transcript() {
    return log_text;
}
const std::vector<std::string> &watched() {
    return watching;
}
const std::string &confinement() {
    return places_named;
}
void on_change(std::function<void()> change) {
    changing = std::move(change);
}
} // namespace fakekit

void od_init() {}
void od_clr_scr() {
    log_text += "<cls>";
}
// Markers formatted in place: the fuzz targets draw whole screens per input.
void od_set_color(int f, int b) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "<color %d,%d>", f, b);
    log_text += buf;
}
void od_set_cursor(int r, int c) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "<cursor %d,%d>", r, c);
    log_text += buf;
}
void od_printf(const char *format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    log_text += buf;
}
char od_get_key(int) {
    return next_key();
}
char od_get_key_within(double) {
    return next_key();
}
// Keys not in `list` are used up, each leaving its own "<key>". Case is ignored and the spelling
// in `list` is returned: with "YN", the keys "xy" give 'Y' after two markers.
char od_get_answer(const char *list) {
    for (;;) {
        char c = next_key();
        for (const char *p = list; *p; ++p)
            if (std::toupper(static_cast<unsigned char>(*p)) ==
                std::toupper(static_cast<unsigned char>(c)))
                return *p;
    }
}
// `buffer` needs room for `max` characters and the closing NUL. Keys beyond `max` or outside the
// range are dropped, but the loop runs on until a line end. The keys "ab", 8, "c", "\r" store
// "ac".
void od_input_str(char *buffer, int max, unsigned char lowest,
                  unsigned char highest) {
    int len = 0;
    for (;;) {
        char c = next_key();
        auto u = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') break;
        if ((c == 8 || c == 127) && len > 0) {
            --len;
            continue;
        }
        if (u >= lowest && u <= highest && len < max) buffer[len++] = c;
    }
    buffer[len] = '\0';
    log_text += std::string("<input ") + buffer + ">\n\r";
}
void od_exit(int code, int) {
    log_text += "<exit " + std::to_string(code) + ">";
    // Thrown after the marker is logged; control does not return to the caller.
    throw fakekit::Exited{code};
}
void od_parse_cmd_line(int, char *[]) {}
void ODConfigInit() {}
void od_config_note(const char *what) {
    log_text += std::string("<config note ") + what + ">";
}
void ODMPSEnable() {}
void od_confine_place(const char *path, ODPlace use) {
    const char *word = use == ODPlace::list   ? "list"
                       : use == ODPlace::read ? "read"
                                              : "write";
    places_named += std::string("<") + word + " " + path + ">";
}
void od_confine() {
    places_named += "<confine>";
}
bool od_watch_file(const char *path) {
    watching.emplace_back(path);
    return true;
}
void od_watch_reread(double) {}
// A NUL among the queued keys stands for a change to a watched file.
char od_get_answer_watched(const char *list) {
    for (;;) {
        char c = next_key();
        // Tested before `list` is searched. The callback stays set, so each further NUL runs it
        // again.
        if (c == '\0') {
            if (changing) changing();
            return 0;
        }
        for (const char *p = list; *p; ++p)
            if (std::toupper(static_cast<unsigned char>(*p)) ==
                std::toupper(static_cast<unsigned char>(c)))
                return *p;
    }
}
