#pragma once
// The output of a bench with several cables, written to by every cable's thread. On a terminal
// a live line per cable stands below the finished lines and redraws itself; otherwise only the
// finished lines go out, each naming its cable.
//
//   Board board(io.out, io.err, io.terminal, io.columns);
//   const int row = board.addRow("COM2 0002");
//   CableStreams s(board, row);               // s.out, s.err: lines that name the cable
//   board.setStatus(row, "remote 3: 12/448 blocks  6.8 blocks/s  1:04 left");
//   board.refresh();                          // from one thread, a few times a second

#include <iosfwd>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace corvana::cli {

class Board {
public:
    Board(std::ostream& out, std::ostream& err, bool terminal, int columns);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // A live line for the cable `label` names; the row's number.
    int addRow(const std::string& label);
    // Its live line goes.
    void removeRow(int row);
    std::string label(int row) const;
    void setStatus(int row, const std::string& text);

    // A finished line, to standard output or error, above the live lines.
    void print(bool toOut, const std::string& line);
    // Draws the live lines again where a status changed (terminal only).
    void refresh();

    // The live line of `row` as drawn, without terminal controls.
    std::string liveLine(int row) const;

private:
    struct Row {
        std::string label, status;
        bool shown = true;
    };
    void clearLive();
    void drawLive();

    mutable std::mutex m_;
    std::ostream& out_;
    std::ostream& err_;
    bool terminal_;
    int columns_;
    std::vector<Row> rows_;
    int live_ = 0; // live lines now on the terminal, the cursor at the end of the last
    bool dirty_ = false;
};

// A cable's standard output and error for its bench loop: each finished line goes to the board
// with the cable's name, "COM2 0002  ..." on standard output, "pellquin: COM2 0002: ..." on
// standard error.
class CableStreams {
public:
    CableStreams(Board& board, int row);
    ~CableStreams();
    CableStreams(const CableStreams&) = delete;
    CableStreams& operator=(const CableStreams&) = delete;

    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }

private:
    class Lines : public std::streambuf {
    public:
        Lines(Board& board, int row, bool toOut) : board_(board), row_(row), toOut_(toOut) {}
        void flushLine();

    protected:
        int overflow(int c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

    private:
        Board& board_;
        int row_;
        bool toOut_;
        std::string line_;
    };
    Lines outLines_, errLines_;
    std::ostream out_, err_;
};

} // namespace corvana::cli
