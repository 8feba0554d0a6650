/*
 * Loads a code file with LadenHexFile and checks that a run could program it, writing every
 * problem as a "pellquin: " line on the error stream. load turns both a refusal from the loader
 * and the exceptions it throws into one error line each and a false result. programmable is meant
 * for a file that load accepted, and it reports every problem it finds instead of stopping at the
 * first.
 */
#include "pellquin/command.h"

#include <ostream>

#include "runrecord/runrecord.h"
#include "util/errors.h"
#include "wizard/logic/programmingrun.h"

namespace corvana::cli {

void Command::error(const std::string& text) {
    // Flushed at once, so each error shows before anything written afterwards.
    io_.err << "pellquin: " << text << '\n' << std::flush;
}

bool Command::load(const std::string& path, LoadedFile& file) {
    try {
        // A false return means the loader stopped; the line and the text come from file.result.
        if (!LadenHexFile(file.image, file.log, path, {}, &file.result)) {
            error(path + ":" + std::to_string(file.result.errorLine) + ": " +
                  file.result.errorText);
            return false;
        }
    } catch (const EInOutError& e) {
        // An input or output failure is told without a line number; other loader exceptions name
        // file.result.errorLine.
        error(path + ": " + e.what());
        return false;
    } catch (const Exception& e) {
        error(path + ":" + std::to_string(file.result.errorLine) + ": " + e.what());
        return false;
    }
    return true;
}

bool Command::programmable(const std::string& path, const LoadedFile& file) {
    // ok gathers the checks, so the dropped-bytes and range errors can both be reported for one
    // file.
    bool ok = true;
    if (file.result.droppedBytes > 0) {
        error(path + ":" + std::to_string(file.result.firstDroppedLine) + ": " +
              std::to_string(file.result.droppedBytes) +
              " data bytes addressed above 7FFF, beyond the image; a run would not send them");
        ok = false;
    }
    try {
        // RangeOf throws EConvertError when there is no end record, which the catch below reports.
        const ProgramRange range = RangeOf(file.image);
        if (!range.valid()) {
            error(path + ": Start & End Address Error!!!! (end address " + file.image.se_address2 +
                  " is not above the start " + file.image.se_Address1 + ")");
            ok = false;
        }
    } catch (const EConvertError&) {
        error(path + ": no end record (type 01): the end address is unknown");
        ok = false;
    }
    return ok;
}

} // namespace corvana::cli
