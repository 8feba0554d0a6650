/*
 * Gives outcomes their texts from TextsOf's table, puts a two-language message on one line, and
 * tells which outcomes carry the caught error as detail.
 */
#include "util/outcome.h"

namespace corvana {

std::string OutcomeWord(Outcome outcome) {
    return std::string(TextsOf(outcome).word);
}

std::string MessageText(Outcome outcome) {
    return std::string(TextsOf(outcome).message);
}

std::string OneLine(std::string_view message) {
    std::string line;
    for (const char c : message) {
        // '\r' separates the German text from the English.
        if (c == '\r')
            line += " / ";
        else
            line += c;
    }
    return line;
}

bool IsError(Outcome outcome) {
    return outcome == Outcome::OpenFailed || outcome == Outcome::PortFailed ||
           outcome == Outcome::NotANumber || outcome == Outcome::ServerRefused ||
           outcome == Outcome::ConnectionFailed;
}

} // namespace corvana
