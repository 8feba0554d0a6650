/*
 * Keeps one row per cable and, on a terminal, draws each shown row's label and status as live
 * lines on the error stream below the finished lines. It erases and redraws them whenever a
 * finished line is printed or a status changes. Every public method takes the one mutex, so cable
 * threads and the refresh thread can call them side by side; clearLive and drawLive run with that
 * lock already held. CableStreams gives a cable two streambufs that collect characters into lines
 * and hand each finished line to Board::print with the cable's label added.
 */
#include "pellquin/board.h"

#include <algorithm>

namespace corvana::cli {

// Columns are held at 20 or more, so the cut to columns - 1 below always leaves room for text.
Board::Board(std::ostream& out, std::ostream& err, bool terminal, int columns)
    : out_(out), err_(err), terminal_(terminal), columns_(std::max(columns, 20)) {}

Board::~Board() {
    std::lock_guard lock(m_);
    // Erases the live lines, so none of them stays on the terminal after the board is gone.
    clearLive();
}

int Board::addRow(const std::string& label) {
    std::lock_guard lock(m_);
    // Rows are never taken out of the vector, so a returned row number stays valid for the board's
    // life; removeRow only hides the row.
    rows_.push_back({label, "", true});
    dirty_ = true;
    return static_cast<int>(rows_.size()) - 1;
}

void Board::removeRow(int row) {
    std::lock_guard lock(m_);
    // at() throws std::out_of_range for a row that was never added.
    rows_.at(static_cast<size_t>(row)).shown = false;
    dirty_ = true;
}

std::string Board::label(int row) const {
    std::lock_guard lock(m_);
    return rows_.at(static_cast<size_t>(row)).label;
}

void Board::setStatus(int row, const std::string& text) {
    std::lock_guard lock(m_);
    Row& r = rows_.at(static_cast<size_t>(row));
    // Only a changed text marks the board dirty, so a status set again to the same text causes no
    // redraw.
    if (r.status != text) {
        r.status = text;
        dirty_ = true;
    }
}

std::string Board::liveLine(int row) const {
    std::lock_guard lock(m_);
    const Row& r = rows_.at(static_cast<size_t>(row));
    std::string line = r.label + "  " + r.status;
    // The same cut drawLive makes: with 80 columns a line keeps at most 79 characters.
    if (line.size() > static_cast<size_t>(columns_ - 1))
        line.resize(static_cast<size_t>(columns_ - 1));
    return line;
}

void Board::print(bool toOut, const std::string& line) {
    std::lock_guard lock(m_);
    // The live lines are erased first, so the finished line takes their place and they are drawn
    // again below it.
    clearLive();
    std::ostream& to = toOut ? out_ : err_;
    to << line << '\n' << std::flush;
    if (terminal_)
        drawLive();
}

void Board::refresh() {
    std::lock_guard lock(m_);
    // Off a terminal nothing live is drawn, and an unchanged board is not redrawn.
    if (!terminal_ || !dirty_)
        return;
    clearLive();
    drawLive();
}

void Board::clearLive() {
    if (!terminal_ || live_ == 0)
        return;
    // Back to the first live line's start, and the screen erased from there on.
    err_ << '\r';
    // The cursor stands at the end of the last live line, so moving up live_ - 1 lines reaches the
    // first: with 3 live lines this writes \r, ESC[2A and then ESC[J.
    if (live_ > 1)
        err_ << "\x1b[" << live_ - 1 << 'A';
    err_ << "\x1b[J" << std::flush;
    live_ = 0;
}

void Board::drawLive() {
    for (const Row& r : rows_) {
        if (!r.shown)
            continue;
        std::string line = r.label + "  " + r.status;
        if (line.size() > static_cast<size_t>(columns_ - 1))
            line.resize(static_cast<size_t>(columns_ - 1));
        // A newline goes only between lines, so the cursor ends on the last line, the position
        // clearLive counts on.
        err_ << (live_ > 0 ? "\n" : "") << line;
        ++live_;
    }
    err_ << std::flush;
    dirty_ = false;
}

// ---- a cable's streams ----------------------------------------------------------------------

void CableStreams::Lines::flushLine() {
    // An empty line is dropped, so a bare newline written to the stream prints nothing.
    if (line_.empty())
        return;
    const std::string name = board_.label(row_);
    if (toOut_)
        board_.print(true, name + "  " + line_);
    else if (line_.rfind("pellquin: ", 0) == 0)
        board_.print(false, "pellquin: " + name + ": " + line_.substr(10));
    else
        board_.print(false, name + ": " + line_);
    line_.clear();
}

int CableStreams::Lines::overflow(int c) {
    // EOF is not a character; not_eof reports success without adding anything.
    if (c == traits_type::eof())
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (ch == '\n')
        flushLine();
    else if (ch != '\r')
        line_ += ch;
    return c;
}

std::streamsize CableStreams::Lines::xsputn(const char* s, std::streamsize n) {
    // Every character goes through overflow, so bulk writes are split into lines exactly as single
    // characters are.
    for (std::streamsize i = 0; i < n; ++i)
        overflow(traits_type::to_int_type(s[i]));
    return n;
}

// outLines_ and errLines_ are declared before out_ and err_, so both buffers exist before the
// streams are bound to them.
CableStreams::CableStreams(Board& board, int row)
    : outLines_(board, row, true), errLines_(board, row, false), out_(&outLines_),
      err_(&errLines_) {}

CableStreams::~CableStreams() {
    // A last line without a newline is still printed when the cable's streams go.
    outLines_.flushLine();
    errLines_.flushLine();
}

} // namespace corvana::cli
