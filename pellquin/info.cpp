// `info`: the device info window's read-out; also the check of `program --verify`.
#include <algorithm>
#include <ostream>

#include "device/remotelink.h"
#include "pellquin/args.h"
#include "pellquin/command.h"
#include "pellquin/commands.h"
#include "util/errors.h"

namespace corvana::cli {

namespace {

// The read-out of the device info window, told in terminal lines.
class QuietReadOutDisplay : public info::ReadOutDisplay {};

} // namespace

// Looks up the port when none is given, reads the remote out on it, and maps each outcome to an
// exit code with one error line. `report.result` holds what the read-out found even when the exit
// is not kOk. Only an EConvertError from the lookup is caught here; any other exception reaches
// the caller.
ReadOutReport readOut(Io& io, int port, const char* what, RunRecord* record) {
    Command cmd(io);
    device::RemoteLink link(nullptr, nullptr, io.clock);
    if (record)
        record->WatchLink(link);
    ReadOutReport report;
    // The lookup first, so that a conversion error in the read-out is the reply's.
    if (port < 1) {
        try {
            port = link.FindBridgePort();
        } catch (const EConvertError& e) {
            cmd.error(std::string(what) + ": the port lookup failed: " + e.what());
            report.exit = kNoHardware;
            return report;
        }
    }
    // The read-out is handed the port settled above, whether it was given or looked up.
    info::DeviceReadOut readOut(link);
    readOut.givenPort = port;
    QuietReadOutDisplay display;
    report.result = readOut.OpenFernbedienung(display);
    const info::ReadOutResult& r = report.result;
    if (r.outcome == Outcome::Identified) {
        report.exit = kOk;
    } else if (r.outcome == Outcome::NotANumber) {
        // The lookup was done above: it is the reply's, and it left the port open.
        link.ComPort1.Close();
        cmd.error(std::string(what) + ": the read-out cannot be decoded: " + r.detail);
        report.exit = kProtocol;
    } else if (r.outcome == Outcome::PortFailed) {
        cmd.error(std::string(what) + ": " + r.detail);
        report.exit = kNoHardware;
    } else if (info::IsNoHardware(r.outcome)) {
        // The outcome's own message comes first on stderr. Its carriage returns are turned into
        // newlines so each of its lines shows on a terminal, and the error line after it names the
        // cause more closely.
        std::string lines = MessageText(r.outcome);
        std::replace(lines.begin(), lines.end(), '\r', '\n');
        io.err << lines << '\n';
        // The default detail, used for every no-hardware outcome other than OpenFailed and
        // NoAnswer.
        std::string detail = "no CP210x cable found, or no port recorded for it";
        if (r.outcome == Outcome::OpenFailed)
            detail = comName(r.port) + ": " + r.detail;
        else if (r.outcome == Outcome::NoAnswer)
            detail = "no answer to the read-out on " + comName(r.port);
        cmd.error(std::string(what) + ": " + detail);
        report.exit = kNoHardware;
    } else if (r.outcome == Outcome::NoTypeAcknowledged) {
        cmd.error(std::string(what) + ": the remote on " + comName(r.port) +
                  " answers the read-out (code " + r.ReadOutCode +
                  ") but acknowledges none of the device types 00 to 09");
        report.exit = kWrongHardware;
    } else if (r.outcome == Outcome::ProbeUnanswered) {
        // The check that went unanswered is the last one sent: with `probes` 3 the text reads
        // "device-type check 02".
        cmd.error(std::string(what) + ": no answer to the device-type check 0" +
                  std::to_string(r.probes - 1) + " on " + comName(r.port));
        report.exit = kProtocol;
    } else {
        cmd.error(std::string(what) + ": the read-out did not run");
        report.exit = kProtocol;
    }
    return report;
}

// With no designation, an `acknowledged` of 4 gives "(none: device type 04 has no type number)".
std::string designationText(const info::ReadOutResult& r) {
    if (!r.Designation.empty())
        return r.Designation;
    return "(none: device type 0" + std::to_string(r.acknowledged) + " has no type number)";
}

int runInfo(Io& outer, const Args& a) {
    if (!a.positional.empty())
        throw UsageError("info takes no arguments");
    const int port = a.has("--port") ? parsePort(*a.get("--port")) : 0;
    // The run log opens before the read-out, so the exchange (watched through `record`) and every
    // line the command prints go into it.
    CommandRecord logged(outer, "read-out, pellquin info", "info", "identified");
    Io& io = logged.io();
    const ReadOutReport report = readOut(io, port, "info", &logged.record());
    if (report.exit != kOk)
        return logged.Ended(report.exit);
    const info::ReadOutResult& r = report.result;
    io.out << "designation       " << designationText(r) << '\n';
    io.out << "hardware version  " << r.HardwareVersion << '\n';
    io.out << "read-out code     " << r.ReadOutCode << '\n';
    io.out << "port              " << comName(r.port) << '\n' << std::flush;
    // The result line reads "<designation>, hardware version <version>".
    return logged.Ended(kOk, designationText(r) + ", hardware version " + r.HardwareVersion);
}

} // namespace corvana::cli
