#pragma once
// The simulated remote as a program of its own (tools/remotesim), as the demo and the
// end-to-end runs start it: it publishes its fake device tree in a folder, says so in an
// environment file, and takes commands on its standard input, answering each with "ok".

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvana/standins.h"
#include "util/wholefile.h"

namespace corvana::test {

class SimProcess {
public:
    // Starts remotesim --dir `tree` --env-file `envFile` `options`, and waits up to ten
    // seconds for the environment file.
    SimProcess(const std::string& tree, const std::string& envFile, QStringList options = {})
        : envFile_(envFile) {
        options << "--dir" << QString::fromStdString(tree) << "--env-file"
                << QString::fromStdString(envFile);
        process_.start(QString::fromUtf8(standins::kRemoteSim), options);
        if (!process_.waitForStarted(5000))
            return;
        for (int i = 0; i < 1000 && !std::filesystem::exists(envFile); ++i) {
            if (process_.state() == QProcess::NotRunning)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        started_ = std::filesystem::exists(envFile);
    }
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool started() const { return started_; }
    const std::string& envFile() const { return envFile_; }

    // The variables of the environment file (export NAME='VALUE'), unquoted.
    std::vector<std::pair<std::string, std::string>> exports() const {
        std::vector<std::pair<std::string, std::string>> vars;
        const std::string text = ReadWholeFile(envFile_);
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = std::min(text.find('\n', at), text.size());
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line.rfind("export ", 0) == 0)
                line.erase(0, 7);
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            std::string value = line.substr(eq + 1);
            if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"'))
                value = value.substr(1, value.size() - 2);
            vars.emplace_back(line.substr(0, eq), value);
        }
        return vars;
    }

    // Sends one command and waits for its "ok"; false (with what it said) when none comes.
    bool command(const std::string& line, std::string* said = nullptr) {
        process_.readAllStandardOutput();
        process_.write((line + "\n").c_str());
        QString answer;
        while (!answer.endsWith("ok\n") && process_.waitForReadyRead(5000))
            answer += QString::fromUtf8(process_.readAllStandardOutput());
        if (said)
            *said = answer.toStdString();
        return answer.endsWith("ok\n");
    }

    // Ends it with SIGTERM; true when it then ended by itself with exit code 0.
    bool stop() {
        if (process_.state() == QProcess::NotRunning)
            return false;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
            return false;
        }
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    std::string envFile_;
    QProcess process_;
    bool started_ = false;
};

} // namespace corvana::test
