/*
 * Runs a scripted FTP server on a loopback socket for tests. One background thread accepts one
 * control connection at a time: it plays the greeting, then reads each command line, records it
 * and plays the script chosen for its verb, which may send replies, open a data connection back to
 * the last PORT address, pause, wait, hang or drop. The test thread sets scripts, the listing and
 * files and reads back the recorded commands, bytes, data addresses and session counts; all of it
 * is shared under mu_, and cv_ wakes waitClosed and waitDataClosed when a session or data
 * connection ends. The destructor signals stop_, which the socket waits in run and readLine watch.
 */
#include "tests/netsupport/ftpstub.h"

#include <cctype>
#include <chrono>
#include <cstdio>

namespace corvana::test {

// The default greeting is set before the thread starts, so the first session always has one.
FtpStub::FtpStub() {
    greeting_ = {ftp::reply("220 stub FTP server ready\r\n")};
    listen_ = listenLoopback(port_);
    thread_ = std::thread([this] { run(); });
}

// Signalling stop_ wakes the thread from its socket wait; the join comes before the listening
// socket is closed, so the thread is done with it first.
FtpStub::~FtpStub() {
    stop_.signal();
    if (thread_.joinable())
        thread_.join();
    closeSocket(listen_);
}

void FtpStub::greeting(FtpScript s) {
    std::lock_guard l(mu_);
    greeting_ = std::move(s);
}

void FtpStub::on(const std::string& verb, FtpScript s) {
    std::lock_guard l(mu_);
    on_[verb] = std::move(s);
}

// Once-scripts queue per verb and are used before any on() script, oldest first, one per command.
void FtpStub::once(const std::string& verb, FtpScript s) {
    std::lock_guard l(mu_);
    once_[verb].push_back(std::move(s));
}

void FtpStub::setListing(std::string bytes) {
    std::lock_guard l(mu_);
    listing_ = std::move(bytes);
}

void FtpStub::setFile(const std::string& name, std::string bytes) {
    std::lock_guard l(mu_);
    files_[name] = std::move(bytes);
}

// Returns a copy, so the caller can read it while the server thread keeps appending.
std::vector<std::string> FtpStub::commands() const {
    std::lock_guard l(mu_);
    return commands_;
}

std::string FtpStub::received() const {
    std::lock_guard l(mu_);
    return received_;
}

std::vector<uint16_t> FtpStub::dataPorts() const {
    std::lock_guard l(mu_);
    return dataPorts_;
}

std::vector<std::string> FtpStub::dataHosts() const {
    std::lock_guard l(mu_);
    return dataHosts_;
}

int FtpStub::sessions() const {
    std::lock_guard l(mu_);
    return sessions_;
}

// Each successful call consumes one ended session: waited_ counts those already reported, so two
// sessions ending before the first call let two calls succeed. False when none is left within ms.
bool FtpStub::waitClosed(int ms) {
    std::unique_lock l(mu_);
    if (!cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return ended_ > waited_; }))
        return false;
    ++waited_;
    return true;
}

// True once no Data step is between its connect and close.
bool FtpStub::waitDataClosed(int ms) {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return dataOpen_ == 0; });
}

void FtpStub::run() {
    for (;;) {
        std::vector<Watched> w{{listen_}, {stop_.fd()}};
        // An error or the stop signal ends the thread, while a failed accept just waits again.
        if (waitAny(w) < 0 || w[1].ready)
            return;
        const SocketFd fd = acceptOn(listen_);
        if (fd == kNoSocket)
            continue;
        {
            std::lock_guard l(mu_);
            ++sessions_;
        }
        // This connection is served to its end before the next accept, so sessions never overlap.
        serve(fd);
        closeSocket(fd);
        {
            std::lock_guard l(mu_);
            // ended_ rises only after the socket is closed, so a woken waitClosed sees the
            // connection gone.
            ++ended_;
        }
        cv_.notify_all();
    }
}

// Reads one line ending in LF; false when the client closed or the stub is stopping.
bool FtpStub::readLine(SocketFd fd, std::string& buf, std::string& line) {
    for (;;) {
        // Whole lines already in buf are returned before reading more, so one receive holding
        // several commands yields them one per call.
        const size_t lf = buf.find('\n');
        if (lf != std::string::npos) {
            line = buf.substr(0, lf);
            // Dropping a trailing CR lets CRLF and LF both end a line.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            buf.erase(0, lf + 1);
            return true;
        }
        // Watching stop_ too lets the destructor end a session blocked on a silent client.
        std::vector<Watched> w{{fd}, {stop_.fd()}};
        if (waitAny(w) < 0 || w[1].ready)
            return false;
        char chunk[4096];
        const long n = receiveSome(fd, chunk, sizeof chunk);
        // A count of zero or less ends the session.
        if (n <= 0)
            return false;
        // received_ keeps every byte as it arrived, partial lines included.
        std::lock_guard l(mu_);
        received_.append(chunk, static_cast<size_t>(n));
        buf.append(chunk, static_cast<size_t>(n));
    }
}

// For a Hang step: answers nothing but keeps reading and recording commands until the client
// closes or the stub stops; the result is always false, so the session then ends.
bool FtpStub::waitClientGone(SocketFd fd) {
    std::string buf, line;
    while (readLine(fd, buf, line)) {
        std::lock_guard l(mu_);
        commands_.push_back(line);
    }
    return false;
}

void FtpStub::serve(SocketFd fd) {
    FtpScript greet;
    {
        std::lock_guard l(mu_);
        greet = greeting_;
    }
    // A greeting that drops or fails to send ends the session before any command.
    if (!play(fd, greet))
        return;
    std::string buf, line;
    while (readLine(fd, buf, line)) {
        // The verb is everything before the first space, uppercased so clients may send any case;
        // the argument is the rest after that space, or empty when there is none.
        std::string verb = line.substr(0, line.find(' '));
        const std::string arg = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
        for (char& c : verb)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        FtpScript steps;
        {
            std::lock_guard l(mu_);
            commands_.push_back(line);
            if (verb == "PORT") {
                unsigned h[4], p1, p2;
                // Only a complete six-number argument is recorded: four numbers form the host and
                // the last two the port, p1 * 256 + p2, so 4,1 gives 1025. Any PORT line still
                // gets its script.
                if (std::sscanf(arg.c_str(), "%u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &p1,
                                &p2) == 6) {
                    dataHosts_.push_back(std::to_string(h[0]) + "." + std::to_string(h[1]) + "." +
                                         std::to_string(h[2]) + "." + std::to_string(h[3]));
                    dataPorts_.push_back(static_cast<uint16_t>(p1 * 256 + p2));
                }
            }
            // The script is chosen under the lock but played after it is released, so pauses and
            // sends do not block the test thread's accessors.
            steps = answer(verb, arg);
        }
        if (!play(fd, steps))
            return;
    }
}

// Called with the lock held.
FtpScript FtpStub::answer(const std::string& verb, const std::string& arg) {
    // Order of choice: the oldest pending once() script, then the on() script, then the built-in
    // replies, then 502. Keys are matched against the uppercased verb.
    auto o = once_.find(verb);
    if (o != once_.end() && !o->second.empty()) {
        FtpScript s = o->second.front();
        o->second.erase(o->second.begin());
        return s;
    }
    auto s = on_.find(verb);
    if (s != on_.end())
        return s->second;
    if (verb == "USER")
        return {ftp::reply("331 Password required\r\n")};
    if (verb == "PASS")
        return {ftp::reply("230 Logged in\r\n")};
    if (verb == "TYPE")
        return {ftp::reply("200 Type set to I\r\n")};
    if (verb == "SYST")
        return {ftp::reply("215 UNIX Type: L8\r\n")};
    if (verb == "CWD")
        return {ftp::reply("250 Directory changed\r\n")};
    if (verb == "PORT")
        return {ftp::reply("200 PORT command successful\r\n")};
    // listing_ is read when LIST arrives, so setListing affects later LIST commands only.
    if (verb == "LIST")
        return {ftp::reply("150 Here comes the listing\r\n"), ftp::data(listing_),
                ftp::reply("226 Transfer complete\r\n")};
    if (verb == "RETR") {
        // The name must equal the argument exactly; a missing file gets 550 and no data step.
        auto f = files_.find(arg);
        if (f == files_.end())
            return {ftp::reply("550 " + arg + ": No such file or directory\r\n")};
        return {ftp::reply("150 Opening BINARY mode data connection\r\n"), ftp::data(f->second),
                ftp::reply("226 Transfer complete\r\n")};
    }
    return {ftp::reply("502 Command not implemented\r\n")};
}

// False when the control connection has ended.
bool FtpStub::play(SocketFd fd, const FtpScript& s) {
    for (const auto& step : s) {
        switch (step.kind) {
        case FtpStep::Kind::Reply:
            if (!sendAll(fd, step.bytes))
                return false;
            break;
        case FtpStep::Kind::Data:
        case FtpStep::Kind::DataReset: {
            std::string host;
            uint16_t port = 0;
            {
                std::lock_guard l(mu_);
                // The data connection targets the most recent PORT; with none recorded it tries an
                // empty host and port 0.
                if (!dataPorts_.empty()) {
                    host = dataHosts_.back();
                    port = dataPorts_.back();
                }
                // dataOpen_ rises before connecting, so waitDataClosed cannot return while the
                // connection is being made.
                ++dataOpen_;
            }
            const SocketFd d = connectTo(host, port, step.from);
            // A failed connect is skipped silently and the script goes on with its next step.
            if (d != kNoSocket) {
                sendAll(d, step.bytes);
                // DataReset closes with a reset, Data with an ordinary close.
                if (step.kind == FtpStep::Kind::DataReset)
                    closeWithReset(d);
                else
                    closeSocket(d);
            }
            {
                std::lock_guard l(mu_);
                --dataOpen_;
            }
            cv_.notify_all();
            break;
        }
        // Returning false makes serve end, and run then closes the control socket.
        case FtpStep::Kind::Drop:
            return false;
        case FtpStep::Kind::Hang:
            return waitClientGone(fd);
        case FtpStep::Kind::Pause:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
            break;
        // Polls ready every 5 ms until it is true or ms have passed, then moves on either way.
        case FtpStep::Kind::Until: {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.ms);
            while (!step.ready() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            break;
        }
        }
    }
    return true;
}

} // namespace corvana::test
