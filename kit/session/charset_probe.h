// Asking the caller's terminal which character set it shows (CallerCharset
// Auto): back to column 1, one character whose UTF-8 form is two bytes, and
// a cursor position request (ESC[6n). A UTF-8 terminal shows one character
// and reports column 2; a CP437 terminal shows two and reports column 3; a
// terminal that does not answer within the patience is taken for CP437.
// The probe's cells are blanked afterwards, and the report never reaches
// the door as keys; whatever else the caller typed meanwhile does.
#pragma once

#include "kit/doorkit.h"
#include "kit/line/connection.h"

#include <string>
#include <string_view>

// "\r", U+00E9 in UTF-8, the position request.
inline constexpr std::string_view charset_probe_bytes = "\r\xc3\xa9\x1b[6n";
inline constexpr double charset_probe_patience = 0.5; // seconds

// The terminal's bytes while the probe waits: the cursor position report
// (ESC [ row ; column R) taken out, every other byte kept as typed.
class ProbeAnswer {
  public:
    void feed(std::string_view bytes);
    bool answered() const { return column_ > 0; }
    int column() const { return column_; }
    // The bytes that were no report, with a report begun and not finished.
    std::string typed() const { return typed_ + pending_; }

  private:
    enum class State { ground, escape, row, column };
    void step(char c);

    State state_ = State::ground;
    std::string pending_; // a report, as far as it came
    std::string typed_;
    int digits_ = 0; // of the column so far
    int value_ = 0;
    int column_ = 0; // 0: no report yet
};

struct ProbeResult {
    ODCharset charset = ODCharset::cp437;
    std::string typed; // the caller's bytes read meanwhile
};

// Sends the probe on the line and waits for the report, at most `patience`
// seconds; a hang-up or a terminating signal ends the wait (the kit's next
// wait acts on it).
ProbeResult charset_probe(Connection &line, double patience);
