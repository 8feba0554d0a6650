#pragma once
// How a run, or a step of one, ended: one vocabulary for the programming run, the device
// read-out, the code file's download and the completion report, so that the wizard, the device
// info window and the command line tell the same thing the same way.
//
//   const RunResult r = run.Programme(FB, display);        // r.outcome, r.detail
//   if (r.outcome == Outcome::OpenFailed) show(r.detail);  // "Unable to open com port (...)"
//   record.Result(OutcomeWord(r.outcome));                 // "no hardware"
//
// A failure the user can meet in daily work (no cable, a busy or failing port, a silent or
// wrong remote, a reply that is no number, a file the server lacks, a server that refuses or
// cannot be reached) comes back as an outcome with the error's text as its detail; the logic
// catches it where it arises. Only faults of the program itself still leave as exceptions.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace corvana {

enum class Outcome {
    // ends that went well
    Prepared,   // the programming run: the remote checked and prepared, the port open
    Programmed, // every block sent and the port closed; wrong replies are counted apart
    Identified, // the read-out: a device-type probe was acknowledged
    Downloaded, // the code file arrived (what the work on it came to is told by that work)
    Reported,   // the completion report got an answer
    // the cable and its port
    NoBridge,   // no bridge found, or no port recorded for it; nothing opened
    OpenFailed, // the port could not be opened (detail: the port's error)
    PortFailed, // the port failed while in use, the cable pulled (detail: the port's error)
    // the remote
    NoAnswer,           // no answer to the first frame (device-type check, read-out)
    WrongHardware,      // another answer to the device-type check
    PrepareSilent,      // no answer to the prepare command
    PrepareWrong,       // another answer to it
    BlockSilent,        // a block got no answer; the transfer ended there
    BlockWrong,         // a block's reply was not the expected one; the transfer goes on
    NoTypeAcknowledged, // the read-out: every probe answered, none acknowledged
    ProbeUnanswered,    // the read-out: a probe got no answer; the probing stopped there
    NotANumber,         // a reply or a port name that is no number (detail: the error's text)
    // the code file
    AddressError, // start not below end; nothing sent
    FileNotFound, // the code file is not on the server, or did not arrive whole
    // the servers
    DirectoryRefused, // the code server refused its directory; the download goes on
    ServerRefused,    // a server answered with a refusal (detail: its reply)
    ConnectionFailed, // a server could not be reached, or the connection broke (detail: why)
    // the caller
    Abandoned,      // the caller went away; nothing more was sent or shown
    AlreadyRunning, // asked for during a run of the same kind; nothing done
    // AlreadyRunning stays last: kAllOutcomes is checked against it.
};

// Every outcome, in the enumeration's order.
inline constexpr std::array kAllOutcomes{
    Outcome::Prepared,         Outcome::Programmed,       Outcome::Identified,
    Outcome::Downloaded,       Outcome::Reported,         Outcome::NoBridge,
    Outcome::OpenFailed,       Outcome::PortFailed,       Outcome::NoAnswer,
    Outcome::WrongHardware,    Outcome::PrepareSilent,    Outcome::PrepareWrong,
    Outcome::BlockSilent,      Outcome::BlockWrong,       Outcome::NoTypeAcknowledged,
    Outcome::ProbeUnanswered,  Outcome::NotANumber,       Outcome::AddressError,
    Outcome::FileNotFound,     Outcome::DirectoryRefused, Outcome::ServerRefused,
    Outcome::ConnectionFailed, Outcome::Abandoned,        Outcome::AlreadyRunning,
};
static_assert(kAllOutcomes.size() == static_cast<std::size_t>(Outcome::AlreadyRunning) + 1,
              "kAllOutcomes lists every outcome");

// An outcome with its detail, for the steps that report nothing more.
struct Ending {
    Outcome outcome = Outcome::Abandoned;
    std::string detail; // the caught error's text, or what the step found; may be empty
};

// The texts of an outcome: the one table of them.
struct OutcomeTexts {
    // The result's word in a run log and the command line's own ("no hardware",
    // "Fehler(6)"); never empty.
    std::string_view word;
    // What a message box (or the info window's red lines) shows, German "\r" English; empty
    // where the user is shown a page, or the error's own text (the detail) instead.
    std::string_view message;
};

constexpr OutcomeTexts TextsOf(Outcome outcome) {
    // No default: a new outcome without texts does not compile (-Wswitch, -Werror).
    switch (outcome) {
    case Outcome::Prepared:
        return {"prepared", ""};
    case Outcome::Programmed:
        return {"programmed", ""};
    case Outcome::Identified:
        return {"identified", ""};
    case Outcome::Downloaded:
        return {"downloaded", ""};
    case Outcome::Reported:
        return {"reported", ""};
    case Outcome::NoBridge:
    case Outcome::OpenFailed:
    case Outcome::NoAnswer:
        return {"no hardware", "Keine Hardware angeschlossen!\rNo Hardware connected!"};
    case Outcome::PortFailed:
        return {"port failed", ""};
    case Outcome::WrongHardware:
        return {"wrong hardware", ""};
    case Outcome::PrepareSilent:
        return {"Fehler(6)", "Fehler(6)"};
    case Outcome::PrepareWrong:
        return {"Fehler(7)", "Fehler(7)"};
    case Outcome::BlockSilent:
        return {"Fehler(2)", "Fehler(2)"};
    case Outcome::BlockWrong:
        return {"Fehler(3)", "Fehler(3)"};
    case Outcome::NoTypeAcknowledged:
        return {"no device type", ""};
    case Outcome::ProbeUnanswered:
        return {"probe unanswered", ""};
    case Outcome::NotANumber:
        return {"not a number", ""};
    case Outcome::AddressError:
        return {"address error", "Start & End Address Error!!!!"};
    case Outcome::FileNotFound:
        return {"file not found", "Datei nicht vorhanden\rFile not found"};
    case Outcome::DirectoryRefused:
        return {"Fehler(1)", "Fehler(1)"};
    case Outcome::ServerRefused:
        return {"server refused", ""};
    case Outcome::ConnectionFailed:
        return {"connection failed", ""};
    case Outcome::Abandoned:
        return {"abandoned", ""};
    case Outcome::AlreadyRunning:
        return {"already running", ""};
    }
    return {"", ""}; // not reached: every value has its case
}

constexpr bool EveryOutcomeHasAWord() {
    for (std::size_t i = 0; i < kAllOutcomes.size(); ++i)
        if (static_cast<std::size_t>(kAllOutcomes[i]) != i || TextsOf(kAllOutcomes[i]).word.empty())
            return false;
    return true;
}
static_assert(EveryOutcomeHasAWord(), "kAllOutcomes in order, and every outcome has its word");

// TextsOf(outcome).word and .message as strings.
std::string OutcomeWord(Outcome outcome);
std::string MessageText(Outcome outcome);

// A message on one line: German " / " English ("Datei nicht vorhanden / File not found").
std::string OneLine(std::string_view message);

// The failures whose text is the caught error's own (the detail): a port that cannot be opened
// or fails, a number that is none, a server that refuses or cannot be reached.
bool IsError(Outcome outcome);

} // namespace corvana
