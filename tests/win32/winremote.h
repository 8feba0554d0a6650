#pragma once
// The simulated remote of the Windows tests with the members of sim::RemoteSimulator that the
// tests of the other areas use, so their sources serve both platforms: the Linux simulator
// in its own process (WinSim), each call one or more commands of its command channel.
// What cannot cross to that process (a listener called on its thread for every frame, the
// times of each frame) is not here; the tests that need it stay out on Windows.

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/win32/winsim.h"
#include "tools/remotesim/faults.h"
#include "tools/remotesim/hexpairs.h"

namespace corvana::test {

class WinRemote {
public:
    explicit WinRemote(const std::string& deviceType)
        : sim_({"--type", deviceType.empty() ? std::string("00") : deviceType}) {
        sim_.publishBridge();
        port_ = sim_.portNumber();
    }

    void setDeviceType(const std::string& code) { ok("type " + code); }
    void setReadOutField(const std::string& field) { ok("readout " + field); }

    // Sends the commands for what differs from the faults set so far. The channel counts
    // frames from now on; the faults count them since the last clearFrames(), so the frames
    // received so far are taken off (the tests set faults while the line is quiet).
    void setFaults(const sim::Faults& f) {
        if (f.wrongReply != faults_.wrongReply || f.splitGap != faults_.splitGap)
            throw std::logic_error("the simulator's channel has no command for this fault");
        const auto fromNow = [this](int frame) {
            return std::to_string(frame - static_cast<int>(frameCount()));
        };
        if (f.silentFrom != faults_.silentFrom)
            ok(f.silentFrom > 0 ? "silent " + fromNow(f.silentFrom) : "speak");
        if (f.wrongFrom != faults_.wrongFrom)
            ok(f.wrongFrom > 0 ? "wrong " + fromNow(f.wrongFrom) : "right");
        if (f.vanishAt != faults_.vanishAt)
            ok(f.vanishAt > 0 ? "vanish " + fromNow(f.vanishAt) : "vanish off");
        if (f.splitChunk != faults_.splitChunk)
            ok("split " + std::to_string(f.splitChunk));
        if (f.extraBytes != faults_.extraBytes)
            ok("extra " + sim::hexOf(f.extraBytes));
        if (f.paced != faults_.paced)
            ok(f.paced ? "paced on" : "paced off");
        if (f.replyDelay != faults_.replyDelay)
            ok("delay " + std::to_string(f.replyDelay.count()));
        if (f.replyFor != faults_.replyFor) {
            ok("reply off");
            for (const auto& [frame, bytes] : f.replyFor)
                ok("reply " + fromNow(frame) + " " + sim::hexOf(bytes));
        }
        faults_ = f;
    }
    sim::Faults faults() const { return faults_; }

    void unplug() { sim_.unplug(); }
    void plug() { sim_.plug(); }
    void send(const std::string& bytes) { ok("send " + sim::hexOf(bytes)); }
    // Closes the pty and unplugs, as the Linux simulator does. A remote that vanishes at a frame
    // (Faults::vanishAt) stays listed by the stand-in library: the test process learns of it
    // too late.
    void vanish() {
        ok("vanish");
        sim_.unplug();
    }

    // Every frame received since the start or clearFrames(), as the bytes received.
    std::vector<std::string> frames() {
        std::vector<std::string> out;
        for (const auto& line : sim_.frames())
            out.push_back(sim::bytesOf(line));
        return out;
    }
    size_t frameCount() { return frames().size(); }
    bool waitForFrames(size_t n, std::chrono::milliseconds timeout) {
        return sim_.waitForFrames(n, timeout);
    }
    void clearFrames() { ok("clear"); }
    // Whether an exchange is under way on the line (see RemoteSimulator::lineBusy).
    bool lineBusy() { return sim_.command("busy") == "busy yes"; }
    // The remote's memory as the good blocks wrote it; FF where nothing was written.
    std::vector<uint8_t> image() {
        const std::string reply = sim_.command("image");
        if (reply.rfind("image ", 0) != 0)
            throw std::runtime_error("simulator: " + reply);
        const std::string bytes = sim::bytesOf(reply.substr(6));
        return {bytes.begin(), bytes.end()};
    }

    void setFrameListener(std::function<void(const sim::FrameRecord&)>) {
        ADD_FAILURE() << "a frame listener cannot run in the simulator's process";
    }

    // The COM port the bridge's key records; the link that makes it a device taken away.
    int portNumber() const { return port_; }
    void unlinkPort() { sim_.unlinkPort(); }

private:
    void ok(const std::string& command) {
        const std::string reply = sim_.command(command);
        if (reply != "ok")
            throw std::runtime_error("simulator: " + command + ": " + reply);
    }

    WinSim sim_;
    sim::Faults faults_;
    int port_ = 0;
};

} // namespace corvana::test
