#include "kit/session/charset_probe.h"

#include "kit/session/kit_state.h"

namespace {

// A longer number is no position.
constexpr int most_digits = 4;

bool digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void ProbeAnswer::feed(std::string_view bytes) {
    for (char c : bytes)
        step(c);
}

void ProbeAnswer::step(char c) {
    switch (state_) {
    case State::ground:
        break;
    case State::escape:
        if (c == '[') {
            pending_ += c;
            state_ = State::row;
            digits_ = 0;
            return;
        }
        break;
    case State::row:
        if (digit(c) && ++digits_ <= most_digits) {
            pending_ += c;
            return;
        }
        if (c == ';') {
            pending_ += c;
            state_ = State::column;
            digits_ = 0;
            value_ = 0;
            return;
        }
        break;
    case State::column:
        if (digit(c) && ++digits_ <= most_digits) {
            pending_ += c;
            value_ = value_ * 10 + (c - '0');
            return;
        }
        if (c == 'R' && digits_ > 0 && !answered()) {
            column_ = value_ > 0 ? value_ : -1;
            pending_.clear();
            state_ = State::ground;
            return;
        }
        break;
    }
    // Not a report (or not the first): what came so far is the caller's,
    // and this byte starts afresh.
    typed_ += pending_;
    pending_.clear();
    state_ = State::ground;
    if (c == '\x1b') {
        pending_ += c;
        state_ = State::escape;
    } else {
        typed_ += c;
    }
}

ProbeResult charset_probe(Connection &line, double patience) {
    ProbeResult result;
    double deadline = kit_now() + patience;
    // A line that does not take the question at once is not asked: the
    // rest of it must not reach the caller's screen later.
    if (kit_line_send(line, charset_probe_bytes, deadline) != Sent::all) {
        line.drop_unsent();
        return result;
    }
    ProbeAnswer answer;
    kit_wait_answer(line, deadline, answer);
    // Blanks over the cells the probe filled (one on a UTF-8 terminal, two
    // on a CP437 one, and two when it did not say), the cursor back in
    // column 1.
    kit_line_send(line, answer.column() == 2 ? "\r \r" : "\r  \r",
                  kit_now() + patience);
    if (answer.column() == 2) result.charset = ODCharset::utf8;
    result.typed = answer.typed();
    return result;
}
