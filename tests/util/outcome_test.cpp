// The one table of the outcomes' texts: every outcome has its word, and the messages the user
// is shown are exactly the tool's.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "util/outcome.h"

using namespace corvana;

TEST(OutcomeTexts, EveryOutcomeHasItsWordAndOneLineMessage) {
    std::set<std::string> words;
    for (const Outcome o : kAllOutcomes) {
        SCOPED_TRACE(static_cast<int>(o));
        const OutcomeTexts t = TextsOf(o);
        EXPECT_FALSE(t.word.empty());
        EXPECT_EQ(OutcomeWord(o), t.word);
        EXPECT_EQ(MessageText(o), t.message);
        // Two lines at most, German first; neither empty.
        const std::string m(t.message);
        if (const size_t cut = m.find('\r'); cut != std::string::npos) {
            EXPECT_GT(cut, 0u);
            EXPECT_LT(cut + 1, m.size());
            EXPECT_EQ(m.find('\r', cut + 1), std::string::npos);
        }
        EXPECT_EQ(m.find('\n'), std::string::npos);
        words.insert(std::string(t.word));
    }
    // Distinct words, but for the one three outcomes share: "no hardware".
    EXPECT_EQ(words.size(), kAllOutcomes.size() - 2);
}

TEST(OutcomeTexts, MessagesAndWordsTheUserSees) {
    struct Row {
        Outcome outcome;
        const char* word;
        const char* message;
    } rows[] = {
        {Outcome::DirectoryRefused, "Fehler(1)", "Fehler(1)"},
        {Outcome::BlockSilent, "Fehler(2)", "Fehler(2)"},
        {Outcome::BlockWrong, "Fehler(3)", "Fehler(3)"},
        {Outcome::PrepareSilent, "Fehler(6)", "Fehler(6)"},
        {Outcome::PrepareWrong, "Fehler(7)", "Fehler(7)"},
        {Outcome::AddressError, "address error", "Start & End Address Error!!!!"},
        {Outcome::FileNotFound, "file not found", "Datei nicht vorhanden\rFile not found"},
        {Outcome::NoBridge, "no hardware", "Keine Hardware angeschlossen!\rNo Hardware connected!"},
        {Outcome::NoAnswer, "no hardware", "Keine Hardware angeschlossen!\rNo Hardware connected!"},
        {Outcome::WrongHardware, "wrong hardware", ""}, // its texts name the device type
        {Outcome::Programmed, "programmed", ""},
        {Outcome::Abandoned, "abandoned", ""},
        {Outcome::OpenFailed, "no hardware",
         "Keine Hardware angeschlossen!\rNo Hardware connected!"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.outcome));
        EXPECT_EQ(OutcomeWord(r.outcome), r.word);
        EXPECT_EQ(MessageText(r.outcome), r.message);
    }
    EXPECT_EQ(OneLine(MessageText(Outcome::FileNotFound)),
              "Datei nicht vorhanden / File not found");
    EXPECT_EQ(OneLine("Fehler(2)"), "Fehler(2)");
}

// The failures shown as the caught error's own text, and no other.
TEST(OutcomeTexts, ErrorsAreTheCaughtFailures) {
    std::set<Outcome> errors;
    for (const Outcome o : kAllOutcomes)
        if (IsError(o))
            errors.insert(o);
    EXPECT_EQ(errors,
              (std::set<Outcome>{Outcome::OpenFailed, Outcome::PortFailed, Outcome::NotANumber,
                                 Outcome::ServerRefused, Outcome::ConnectionFailed}));
}
