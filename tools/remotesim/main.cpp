// remotesim: a simulated remote control on a pseudo-terminal, published as the tty of a fake
// CP210x bridge in a fake USB device tree, for the demo and for end-to-end tests.
//
// It prints the environment to use (and writes it to --env-file once everything is in
// place), then answers frames until SIGINT/SIGTERM or the command "quit" on stdin. Commands
// on stdin change its behaviour while it runs (see --help).

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "tools/remotesim/hexpairs.h"
#include "tools/remotesim/remotesim.h"

namespace fs = std::filesystem;
using corvana::sim::bytesOf;
using corvana::sim::FakeBridge;
using corvana::sim::Faults;
using corvana::sim::FrameRecord;
using corvana::sim::hexOf;
using corvana::sim::RemoteSimulator;

namespace {

// Printed for --help on stdout, and on stderr after any argument error.
const char* kUsage = R"(usage: remotesim [options]
  --dir DIR          where the fake tree goes (DIR/sys/bus/usb/devices, DIR/dev);
                     default: a new temporary directory, removed at exit
  --env-file FILE    write the export lines to FILE once the tree is in place
  --type CODE        device type the remote acknowledges (default 00)
  --readout FIELD    four characters the read-out answers with (default 007B)
  --vid HEX --pid HEX --serial TEXT --product TEXT --com N --bus-path P
                     the fake bridge (default 10c4, ea60, 0001, COM1, 1-1)
  --silent           never answer          --silent-from N   no answer from frame N on
  --wrong-from N     wrong replies from frame N on   --wrong-reply HEX  the reply to use
  --split N          replies in pieces of N bytes    --extra HEX  bytes appended to replies
  --paced            9600-baud line timing           --delay MS   remote's time per frame
  --vanish-at N      close the pseudo-terminal on frame N
  --record FILE      append every frame received as a line of hex pairs
  --image FILE       write the 32 KB memory image after each last block and at exit
  --verbose          log frames and replies to stderr
stdin commands: type CODE | readout FIELD | silent [N] | speak | wrong [N] | right |
  split N | extra HEX | paced on|off | delay MS | reply N HEX | reply off | send HEX |
  vanish [N] | vanish off | unplug | plug | frames | image | clear | busy | quit
  (N counts the frames from now on: "silent 2" leaves the next frame answered; frame
  numbers restart at "clear". "reply N HEX" answers that frame with HEX instead, "vanish N"
  closes the pseudo-terminal on it. "frames" answers "frames COUNT" and a line of hex
  pairs for each; "image" answers "image" and the 32 KB memory image as hex pairs; "busy"
  answers "busy yes" while an exchange is under way on the line, else "busy no".)
)";

// Writing to "<path>.tmp" and renaming means a reader polling for the file sees either nothing or
// the whole text. The inner block closes the stream, flushing it, before the rename.
void writeFileAtomically(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << text;
    }
    fs::rename(tmp, path);
}

// An empty path means no --image was given. Otherwise the image is written the same way as the env
// file: to a temporary name first, then renamed.
void writeImage(const std::string& path, const std::vector<uint8_t>& image) {
    if (path.empty())
        return;
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    fs::rename(tmp, path);
}

// Shared by the signal thread, the input thread and main. A byte written to quitPipe wakes main,
// which blocks reading its other end.
std::atomic<bool> quitRequested{false};
int quitPipe[2] = {-1, -1};

void requestQuit() {
    quitRequested = true;
    const char c = 'q';
    // The result is ignored; one byte is enough to wake the reader.
    [[maybe_unused]] auto r = ::write(quitPipe[1], &c, 1);
}

// Applies one stdin command; the reply line for it.
std::string command(RemoteSimulator& sim, const std::string& line) {
    std::istringstream in(line);
    // cmd is the first word and arg the rest of the line after leading blanks, so "reply 3 02 06
    // 03" gives cmd "reply" and arg "3 02 06 03".
    std::string cmd, arg;
    in >> cmd;
    std::getline(in >> std::ws, arg);
    // Commands edit a copy of the faults, which is stored back only at the end. Commands that
    // return early (frames, image, busy, quit, errors) leave the faults as they were.
    Faults f = sim.faults();
    // An empty argument takes the fallback; a non-numeric one makes stoi throw, and the input
    // thread turns that into an "error" line.
    const auto number = [&](int fallback) { return arg.empty() ? fallback : std::stoi(arg); };
    // Frame numbers in commands count from now on. With 5 frames recorded, "silent 2" sets
    // silentFrom to 7, so frame 6 is still answered; plain "silent" sets 6.
    if (cmd == "type")
        sim.setDeviceType(arg);
    else if (cmd == "readout")
        sim.setReadOutField(arg);
    else if (cmd == "silent")
        f.silentFrom = static_cast<int>(sim.frameCount()) + number(1);
    else if (cmd == "speak")
        f.silentFrom = 0;
    else if (cmd == "wrong")
        f.wrongFrom = static_cast<int>(sim.frameCount()) + number(1);
    else if (cmd == "right")
        f.wrongFrom = 0;
    else if (cmd == "split")
        f.splitChunk = static_cast<size_t>(number(0));
    else if (cmd == "extra")
        f.extraBytes = bytesOf(arg);
    else if (cmd == "paced")
        f.paced = arg != "off";
    else if (cmd == "delay")
        f.replyDelay = std::chrono::milliseconds(number(0));
    else if (cmd == "reply" && arg == "off")
        f.replyFor.clear();
    else if (cmd == "reply") {
        std::istringstream a(arg);
        int n = 0;
        std::string hex;
        // Both a number and some hex text must follow "reply"; otherwise nothing is changed.
        if (!(a >> n) || !std::getline(a >> std::ws, hex))
            return "error reply needs N and HEX";
        // The key is relative like the other counts: 5 frames so far and "reply 1 ..." replaces
        // the reply to frame 6.
        f.replyFor[static_cast<int>(sim.frameCount()) + n] = bytesOf(hex);
    } else if (cmd == "send")
        sim.send(bytesOf(arg));
    else if (cmd == "vanish" && arg == "off")
        f.vanishAt = 0;
    else if (cmd == "vanish" && !arg.empty())
        f.vanishAt = static_cast<int>(sim.frameCount()) + number(1);
    else if (cmd == "vanish")
        sim.vanish();
    else if (cmd == "unplug")
        sim.unplug();
    else if (cmd == "plug")
        sim.plug();
    else if (cmd == "frames") {
        // First the line "frames COUNT", then one line of hex pairs per recorded frame, oldest
        // first.
        std::string out = "frames " + std::to_string(sim.frameCount());
        for (const auto& fr : sim.frames())
            out += "\n" + hexOf(fr);
        return out;
    } else if (cmd == "image") {
        const auto image = sim.image();
        // The whole image goes on one line: 32768 bytes as pairs with single blanks make 98303
        // characters after "image ".
        return "image " + hexOf(std::string(image.begin(), image.end()));
    } else if (cmd == "clear")
        sim.clearFrames();
    else if (cmd == "busy")
        return sim.lineBusy() ? "busy yes" : "busy no";
    else if (cmd == "quit") {
        // Sets the flag and wakes main; "bye" is still printed by the input thread.
        requestQuit();
        return "bye";
    } else if (!cmd.empty())
        return "error unknown command " + cmd;
    else
        return "";
    // Reached by every command that did not return above, including those that change no fault
    // field, which store the copy back unchanged.
    sim.setFaults(f);
    return "ok";
}

} // namespace

int main(int argc, char** argv) {
    std::string dir, envFile, record, imageFile;
    std::string type = "00", readout = "007B";
    FakeBridge bridge;
    Faults faults;
    bool verbose = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // Takes the next argument and advances i past it; throws when the option is the last
            // argument.
            const auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(a + " needs a value");
                return argv[++i];
            };
            if (a == "--help" || a == "-h") {
                std::cout << kUsage;
                return 0;
            } else if (a == "--dir")
                dir = value();
            else if (a == "--env-file")
                envFile = value();
            else if (a == "--type")
                type = value();
            else if (a == "--readout")
                readout = value();
            else if (a == "--vid")
                bridge.vendorId = static_cast<uint16_t>(std::stoul(value(), nullptr, 16));
            else if (a == "--pid")
                bridge.productId = static_cast<uint16_t>(std::stoul(value(), nullptr, 16));
            else if (a == "--serial")
                bridge.serial = value();
            else if (a == "--product")
                bridge.product = value();
            else if (a == "--com")
                bridge.ttyIndex = std::stoi(value()) - 1;
            else if (a == "--bus-path")
                bridge.busPath = value();
            else if (a == "--silent")
                faults.silentFrom = 1;
            else if (a == "--silent-from")
                faults.silentFrom = std::stoi(value());
            else if (a == "--wrong-from")
                faults.wrongFrom = std::stoi(value());
            else if (a == "--wrong-reply")
                faults.wrongReply = bytesOf(value());
            else if (a == "--split")
                faults.splitChunk = std::stoul(value());
            else if (a == "--extra")
                faults.extraBytes = bytesOf(value());
            else if (a == "--paced")
                faults.paced = true;
            else if (a == "--delay")
                faults.replyDelay = std::chrono::milliseconds(std::stoi(value()));
            else if (a == "--vanish-at")
                faults.vanishAt = std::stoi(value());
            else if (a == "--record")
                record = value();
            else if (a == "--image")
                imageFile = value();
            else if (a == "--verbose")
                verbose = true;
            else
                throw std::invalid_argument("unknown option " + a);
        }
        // ttyIndex holds the COM number minus one, so "--com 0" gives -1 and is refused here; a
        // failed number conversion lands in the same catch.
        if (bridge.ttyIndex < 0)
            throw std::invalid_argument("--com must be 1 or more");
    } catch (const std::exception& e) {
        std::cerr << "remotesim: " << e.what() << "\n" << kUsage;
        // Argument errors exit with 2; failures after parsing exit with 1.
        return 2;
    }

    // Signals are taken by one thread with sigwait, so the simulator's threads never see them.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGHUP);
    // Blocked before any thread exists, including the simulator's worker, so every thread inherits
    // the mask and only the sigwait thread receives these signals.
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    if (::pipe(quitPipe) != 0)
        return 1;

    bool ownDir = false;
    if (dir.empty()) {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the writable buffer of tmpl
        // is passed.
        std::string tmpl = (fs::temp_directory_path() / "remotesim-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::perror("remotesim: mkdtemp");
            return 1;
        }
        dir = tmpl;
        // Only a directory made here is removed at exit; one given with --dir is kept.
        ownDir = true;
    }

    try {
        RemoteSimulator sim;
        // Settings go in before publish(), so the first frame a port sends already meets them.
        sim.setDeviceType(type);
        sim.setReadOutField(readout);
        sim.setFaults(faults);
        // Serialises stdout, stderr and the record file between the simulator's worker thread,
        // where the listeners run, and the input thread.
        std::mutex outMutex;
        std::ofstream recordOut;
        if (!record.empty())
            recordOut.open(record, std::ios::app);
        // Recorded before the reply goes out: a run that has ended finds its last frame there.
        sim.setReceiveListener([&](const std::string& frame) {
            std::lock_guard lock(outMutex);
            if (recordOut.is_open())
                recordOut << hexOf(frame) << std::endl;
        });
        // Runs on the worker thread after each exchange, called outside the simulator's lock, so
        // calling sim.image() from it does not deadlock.
        sim.setFrameListener([&](const FrameRecord& r) {
            std::lock_guard lock(outMutex);
            if (verbose)
                std::cerr << "<< " << hexOf(r.bytes) << "\n>> "
                          << (r.replied ? hexOf(r.reply) : std::string("(no reply)")) << std::endl;
            // A 138-byte frame with 0x04 at index 136 is a block write carrying the marker that
            // the usage text calls the last block.
            if (!imageFile.empty() && r.bytes.size() == 138 && r.bytes[136] == 0x04)
                writeImage(imageFile, sim.image());
        });
        // publish() builds the fake tree under dir and adds the bridge pointing at the
        // pseudo-terminal; the reference stays valid while sim lives.
        auto& tree = sim.publish(dir, bridge);

        // The exports go to stdout first; the env file is written only after the tree exists, so
        // anything waiting for that file finds the device already present.
        const std::string exports = tree.envExports();
        std::cout << exports << "# remotesim: " << sim.ptyPath() << " as COM" << bridge.ttyIndex + 1
                  << std::endl;
        if (!envFile.empty())
            writeFileAtomically(envFile, exports);

        // Detached: sigwait returns on the first of the blocked signals, and a quit request
        // follows.
        std::thread signals([&] {
            int sig = 0;
            sigwait(&sigs, &sig);
            requestQuit();
        });
        signals.detach();
        std::thread input([&] {
            std::string line;
            // quitRequested is checked only between lines; a getline already waiting on stdin is
            // not interrupted by it.
            while (!quitRequested && std::getline(std::cin, line)) {
                std::string reply;
                try {
                    // Conversion errors such as a bad number or hex pair become "error ..."
                    // replies instead of ending the thread.
                    reply = command(sim, line);
                } catch (const std::exception& e) {
                    reply = std::string("error ") + e.what();
                }
                // An empty line gives an empty reply, and nothing is printed.
                if (!reply.empty()) {
                    std::lock_guard lock(outMutex);
                    std::cout << reply << std::endl;
                }
            }
            // End of input is not a reason to stop: the demo runs it with stdin closed.
        });
        input.detach();

        char c;
        // Blocks until requestQuit writes its byte; a read interrupted by a signal is retried.
        while (::read(quitPipe[0], &c, 1) < 0 && errno == EINTR) {
        }
        // Detaching the listener first keeps a last-block write on the worker thread from racing
        // the final image written next.
        sim.setFrameListener(nullptr);
        writeImage(imageFile, sim.image());
        // Removes the bridge from the tree before the directory holding it may be deleted.
        sim.unplug();
        if (ownDir)
            fs::remove_all(dir);
        // Removed so that nothing waiting on the env file later finds exports for a simulator that
        // has gone.
        if (!envFile.empty())
            fs::remove(envFile);
        // The input thread may still sit in getline on `sim`: leave without unwinding.
        std::fflush(stdout);
        std::_Exit(0);
    } catch (const std::exception& e) {
        // Failures while setting up, such as no pseudo-terminal being available, end here with
        // status 1 after the owned directory is removed.
        std::cerr << "remotesim: " << e.what() << "\n";
        if (ownDir)
            fs::remove_all(dir);
        return 1;
    }
}
