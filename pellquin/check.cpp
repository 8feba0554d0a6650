// `check` and `frames`: the code file as the loader reads it and as a run would send it.
#include <optional>
#include <ostream>

#include "device/frames.h"
#include "pellquin/args.h"
#include "pellquin/command.h"
#include "pellquin/commands.h"
#include "util/errors.h"
#include "util/hexconv.h"
#include "wizard/logic/programmingrun.h"

namespace corvana::cli {

int runCheck(Io& io, const Args& a) {
    if (a.positional.size() != 1)
        throw UsageError("check wants one FILE");
    const std::string& path = a.positional[0];
    Command cmd(io);
    LoadedFile file;
    if (!cmd.load(path, file))
        return kBadFile;
    // programmable has already told its reasons; the report is printed anyway, with 0 blocks when
    // the file cannot be programmed.
    const bool ok = cmd.programmable(path, file);
    io.out << "file          " << path << '\n';
    io.out << "records       " << file.result.records << '\n';
    io.out << "start address " << file.image.se_Address1 << '\n';
    io.out << "end address   " << file.image.se_address2 << '\n';
    // "none" is printed when the loader gave no image sum.
    io.out << "image sum     " << file.result.imageSum.value_or("none") << '\n';
    int blocks = 0;
    if (ok)
        blocks = RangeOf(file.image).blocks();
    io.out << "blocks        " << blocks << '\n' << std::flush;
    return ok ? kOk : kBadFile;
}

int runFrames(Io& io, const Args& a) {
    if (a.positional.size() != 1)
        throw UsageError("frames wants one FILE");
    std::optional<std::string> FB;
    if (const auto* t = a.get("--type"))
        FB = parseType(*t);
    std::optional<std::string> start;
    if (const auto* s = a.get("--start")) {
        // -1 stays when HexToInt throws, so text that is not hexadecimal gets the same usage error
        // as an address out of range.
        int value = -1;
        try {
            value = HexToInt(*s);
        } catch (const EConvertError&) {
        }
        // value % 16 is the multiple of hexadecimal 10 that the message asks for, for example 1000
        // or 7FF0.
        if (value < 0 || value > ImageGrid::LastAddress || value % 16 != 0)
            throw UsageError("--start wants a hexadecimal address from 0 to 7FF0, a multiple of "
                             "10, not '" +
                             *s + "'");
        start = xIntToHex(value, 4);
    }
    const std::string& path = a.positional[0];
    Command cmd(io);
    LoadedFile file;
    if (!cmd.load(path, file))
        return kBadFile;
    // The given start replaces the loaded one before programmable runs, so the range is checked
    // against the start the frames will use.
    if (start)
        file.image.se_Address1 = *start;
    if (!cmd.programmable(path, file))
        return kBadFile;
    // Without --type no type code is passed; &*FB points into the optional, which outlives the
    // loop.
    for (const auto& frame : PlannedFrames(file.image, FB ? &*FB : nullptr))
        io.out << device::HexPairs(frame) << '\n';
    io.out << std::flush;
    return kOk;
}

} // namespace corvana::cli
