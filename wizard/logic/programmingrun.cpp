/*
 * Drives the programming of a remote over a serial link. The port is opened and the device must
 * answer a type frame and a prepare frame. Then the image range from se_Address1 to se_address2 is
 * sent as block frames, each awaiting a reply. Programme runs OpenFernbedienung, then
 * SendenHEXFile only after Prepared, and closes the port. Each step records its outcome and any
 * error text in result_ through end, turning port and conversion errors into outcomes;
 * PlannedFrames builds the same frames without a port.
 */
#include "wizard/logic/programmingrun.h"

#include "device/frames.h"
#include "util/errors.h"
#include "util/hexconv.h"

namespace corvana {

namespace frame = device::frame;

FailureTexts HardwareFailureTexts(bool wrongHardware, const std::string& N) {
    // The first text of each pair is German, the second English; wrongHardware picks the
    // wrong-device wording over the no-device one.
    if (wrongHardware)
        return {"Falsche Hardware angeschlossen! - Bitte QYX PQ " + N + " anschliessen!",
                "Wrong Hardware ! - Please connect QYX PQ " + N + "!"};
    return {"Keine Hardware angeschlossen! - Bitte QYX PQ " + N + " anschliessen!",
            "No Hardware connected ! - Please connect QYX PQ " + N + "!"};
}

int BlockCount(int start, int end) {
    // A start equal to or above the end counts no blocks; otherwise integer division rounds down
    // and the +1 counts the partial block.
    if (start >= end)
        return 0;
    return (end - start) / frame::kBlockBytes + 1;
}

ProgramRange RangeOf(const MemoryImage& image) {
    ProgramRange r;
    // HexToInt raises EConvertError on a field that is not hexadecimal; SendenHEXFile turns that
    // into NotANumber.
    r.start = HexToInt(image.se_Address1);
    r.end = HexToInt(image.se_address2);
    return r;
}

// A is advanced past each cell taken, so successive calls walk the range, at most 64 cells per
// call. Example: A = 0, E = 0x50: the first call takes 64 cells, leaving A = 0x40 and last false;
// the second takes 17, leaving A = 0x51 and last true.
std::string NextBlockFrame(const ImageGrid& grid, int& A, int E, bool& last) {
    // The block starts at its row's label and takes the cells as the loader stored them.
    const int R = ImageGrid::RowOf(A);
    device::BlockFrameBuilder block(grid.Cells(0, R));
    // Cells are taken from column 1 of A's row onward, whatever A's own column is.
    for (int row = R; row <= R + 3 && A <= E; ++row)
        for (int col = 1; col <= 16 && A <= E; ++col, ++A)
            block.AddCell(grid.Cells(col, row));
    last = A > E;
    return block.Finish(last);
}

std::vector<std::string> PlannedFrames(const MemoryImage& image, const std::string* FB) {
    std::vector<std::string> frames;
    // Only with a device type do the type and prepare frames come first, in the order
    // checkAndPrepare sends them.
    if (FB) {
        frames.push_back(device::DeviceTypeFrame(*FB));
        frames.push_back(device::PrepareFrame());
    }
    const ProgramRange range = RangeOf(image);
    if (!range.valid())
        return frames;
    bool last = false;
    // Follows transfer's loop, so the list matches the block frames a run sends for this image.
    for (int A = range.start; !last;)
        frames.push_back(NextBlockFrame(image.Grid1, A, range.end, last));
    return frames;
}

Outcome ProgrammingRun::end(Outcome outcome, const std::exception* error) {
    result_.outcome = outcome;
    if (error)
        result_.detail = error->what();
    return outcome;
}

Outcome ProgrammingRun::OpenFernbedienung(const std::string& FB, RunDisplay& display) {
    // Each open starts from a fresh result, so nothing from an earlier run remains.
    result_ = RunResult{};
    try {
        result_.port = givenPort >= 1 ? givenPort : link_.FindBridgePort();
    } catch (const EConvertError& e) {
        return end(Outcome::NotANumber, &e);
    }
    // No port below 1 is tried; the user is told that no hardware is connected.
    if (result_.port < 1) {
        display.HardwareFailure(false);
        return end(Outcome::NoBridge);
    }
    try {
        link_.ComPort1.SetPort("COM" + std::to_string(result_.port));
        if (memo2_)
            memo2_->Clear();
        link_.ComPort1.SetConnected(true);
    } catch (const EComPortError& e) {
        return end(Outcome::OpenFailed, &e);
    }
    // The port stays open whatever checkAndPrepare returns; Programme closes it.
    try {
        return end(checkAndPrepare(FB, display));
    } catch (const EComPortError& e) {
        return end(Outcome::PortFailed, &e);
    } catch (const EConvertError& e) {
        return end(Outcome::NotANumber, &e);
    }
}

Outcome ProgrammingRun::checkAndPrepare(const std::string& FB, RunDisplay& display) {
    link_.Senden(device::DeviceTypeFrame(FB));
    const bool answered = link_.Empfangen(frame::kReplyLength, frame::kReplyWait);
    // Abandoned is asked before the reply is judged, so a caller that went away during the wait is
    // shown no hardware failure.
    if (display.Abandoned())
        return Outcome::Abandoned;
    if (!answered) {
        display.HardwareFailure(false);
        return Outcome::NoAnswer;
    }
    if (link_.RxBuffer != device::PositiveReply(frame::kDeviceType)) {
        display.HardwareFailure(true);
        return Outcome::WrongHardware;
    }

    link_.Senden(device::PrepareFrame());
    const bool prepared = link_.Empfangen(frame::kReplyLength, frame::kPrepareWait);
    if (display.Abandoned())
        return Outcome::Abandoned;
    if (!prepared) {
        // Failures of the prepare step are shown as messages, not as the hardware failure texts.
        display.Message(Outcome::PrepareSilent);
        return Outcome::PrepareSilent;
    }
    if (link_.RxBuffer != device::PositiveReply(frame::kPrepare)) {
        display.Message(Outcome::PrepareWrong);
        return Outcome::PrepareWrong;
    }
    return Outcome::Prepared;
}

Outcome ProgrammingRun::SendenHEXFile(RunDisplay& display) {
    try {
        return end(transfer(display));
    } catch (const EComPortError& e) {
        return end(Outcome::PortFailed, &e);
    } catch (const EConvertError& e) {
        return end(Outcome::NotANumber, &e);
    }
}

Outcome ProgrammingRun::transfer(RunDisplay& display) {
    const ProgramRange range = RangeOf(image_);
    if (!range.valid()) {
        display.Message(Outcome::AddressError);
        return Outcome::AddressError;
    }
    const int E = range.end;
    result_.blocks = range.blocks();
    result_.sent = 0;
    result_.wrong.clear();
    display.TransferStarted(result_.blocks);

    for (int A = range.start;;) {
        // The end test comes first, so the port is closed and Finished reported only after the
        // last block's reply was taken.
        if (A > E) {
            link_.ComPort1.Close();
            display.Finished();
            return Outcome::Programmed;
        }
        if (display.Abandoned())
            return Outcome::Abandoned;
        bool last = false;
        const std::string frame = NextBlockFrame(image_.Grid1, A, E, last);
        if (memo1_)
            memo1_->Add(frame);

        // index counts from 1; sent is raised only after Senden returns, so a port error while
        // sending leaves sent at the blocks already sent.
        const int index = result_.sent + 1;
        display.BlockSending(index, result_.blocks, frame);
        link_.Senden(frame);
        result_.sent = index;
        if (!link_.Empfangen(frame::kReplyLength, frame::kReplyWait)) {
            // A silent remote after the caller went away is not worth a message any more.
            if (display.Abandoned())
                return Outcome::Abandoned;
            display.Message(Outcome::BlockSilent);
            return Outcome::BlockSilent;
        }
        // A wrong reply is reported and the transfer goes on: the block is not sent again.
        if (link_.RxBuffer != device::BlockReply(last)) {
            result_.wrong.push_back(index);
            display.Message(Outcome::BlockWrong);
        }
        display.BlockDone(index, result_.blocks);
    }
}

void ProgrammingRun::CloseConn() {
    link_.ComPort1.Close();
}

RunResult ProgrammingRun::Programme(const std::string& FB, RunDisplay& display) {
    try {
        // Any outcome other than Prepared is already in result_ and skips the transfer.
        if (OpenFernbedienung(FB, display) == Outcome::Prepared)
            SendenHEXFile(display);
    } catch (...) {
        // A fault of the program (or the display's own error) is the one to report, not a
        // second one on closing.
        try {
            CloseConn();
        } catch (...) {
        }
        throw;
    }
    try {
        CloseConn();
    } catch (const EComPortError& e) {
        // Likewise the error that ended the run, not one on closing.
        if (!IsError(result_.outcome))
            end(Outcome::PortFailed, &e);
    }
    // Returns a copy; result_ keeps its values until the next open.
    return result_;
}

} // namespace corvana
