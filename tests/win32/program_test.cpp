// pcorvanabrowser.exe as a user starts it on Windows: its test twin as a process of its own,
// read through the windows' read-out, which a named event of the process asks for.
#include "platform/windows_names.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/scratchdir.h"
#include "util/settings.h"
#include "util/wholefile.h"

using namespace corvana::test;
namespace fs = std::filesystem;

namespace {

const fs::path kBin = CORVANA_BUILD_BIN;

// The program started from `exe`, ended when this goes.
class Tool {
public:
    Tool(const fs::path& exe, const fs::path& dump, const std::wstring& args = {}) : dump_(dump) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring cmd = L"\"" + exe.wstring() + L"\"" + (args.empty() ? L"" : L" " + args);
        if (!::CreateProcessW(exe.wstring().c_str(), cmd.data(), nullptr, nullptr, FALSE, 0,
                              nullptr, exe.parent_path().wstring().c_str(), &si, &process_))
            throw std::runtime_error("cannot start " + exe.string());
    }
    ~Tool() {
        ::TerminateProcess(process_.hProcess, 1);
        ::WaitForSingleObject(process_.hProcess, 10000);
        ::CloseHandle(process_.hProcess);
        ::CloseHandle(process_.hThread);
    }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    bool running() const { return ::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

    // The exit code once the process has ended within `ms`; -1 if it still runs.
    long exitCode(DWORD ms) const {
        DWORD code = 0;
        if (::WaitForSingleObject(process_.hProcess, ms) != WAIT_OBJECT_0 ||
            !::GetExitCodeProcess(process_.hProcess, &code))
            return -1;
        return static_cast<long>(code);
    }

    // Sends `message` to each of the process's visible top-level windows, as Windows does at
    // logoff; how many got it.
    int sendToWindows(UINT message, WPARAM w, LPARAM l) const {
        struct Ask {
            DWORD pid;
            UINT message;
            WPARAM w;
            LPARAM l;
            int sent = 0;
        } ask{process_.dwProcessId, message, w, l};
        ::EnumWindows(
            [](HWND hwnd, LPARAM p) -> BOOL {
                auto* a = reinterpret_cast<Ask*>(p);
                DWORD pid = 0;
                ::GetWindowThreadProcessId(hwnd, &pid);
                if (pid == a->pid && ::IsWindowVisible(hwnd)) {
                    DWORD_PTR ignored = 0;
                    ::SendMessageTimeoutW(hwnd, a->message, a->w, a->l, SMTO_BLOCK, 5000, &ignored);
                    ++a->sent;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&ask));
        return ask.sent;
    }

    // A fresh read-out of the windows; empty if none came within the time, and why().
    std::string readOut(std::chrono::seconds within = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + within;
        // The first read-out comes by itself once the application runs; it also says that
        // the named event exists.
        while (!fs::exists(dump_)) {
            if (!running())
                return failed("the program ended before its first read-out, exit code " +
                              std::to_string(exitCode(0)));
            if (std::chrono::steady_clock::now() > end)
                return failed("no first read-out");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The file is read only once the program says it is written: a read while the program
        // replaces it would make the replacement fail.
        const std::wstring name = L"Local\\corvana-uidump-" + std::to_wstring(process_.dwProcessId);
        const HANDLE ask = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
        const HANDLE written =
            ::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, (name + L"-written").c_str());
        const std::string before = seq(corvana::ReadWholeFile(dump_.string()));
        std::string text;
        if (ask && written) {
            ::ResetEvent(written);
            ::SetEvent(ask);
            const HANDLE ends[] = {written, process_.hProcess};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (::WaitForMultipleObjects(
                    2, ends, FALSE, static_cast<DWORD>(std::max<long long>(left.count(), 0))) ==
                WAIT_OBJECT_0)
                text = corvana::ReadWholeFile(dump_.string());
        }
        for (const HANDLE h : {ask, written})
            if (h)
                ::CloseHandle(h);
        if (!ask || !written)
            return failed("no read-out events");
        if (text.empty() || seq(text) == before)
            return failed(running() ? "the first read-out came, no fresh one after the request"
                                    : "the program ended after its first read-out");
        return text;
    }
    const std::string& why() const { return why_; }

private:
    static std::string seq(const std::string& text) { return text.substr(0, text.find('\n')); }
    std::string failed(std::string why) {
        why_ = std::move(why);
        return {};
    }

    fs::path dump_;
    PROCESS_INFORMATION process_{};
    std::string why_;
};

// A control's line of the read-out: "W <name> <visible> ..."; empty if it is not there.
std::string control(const std::string& readOut, const std::string& name) {
    std::istringstream lines(readOut);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("W\t" + name + "\t", 0) == 0)
            return line;
    return {};
}

bool visible(const std::string& readOut, const std::string& name) {
    const std::string line = control(readOut, name);
    return line.size() > name.size() + 3 && line[name.size() + 3] == '1';
}

class Program : public ::testing::Test {
protected:
    Program() {
        // First start: nothing stored yet.
        ::RegDeleteTreeA(corvana::platform::systemCurrentUserKey(),
                         corvana::settings::kCredentialsKey);
    }
    ~Program() override {
        ::RegDeleteTreeA(corvana::platform::systemCurrentUserKey(),
                         corvana::settings::kCredentialsKey);
    }

    TempDir dir;
    ScopedEnv dumpFile{"CORVANA_UI_DUMP", dir.file("ui.txt")};
    ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen"};
    // Where a login would go, if one were sent: a loopback port where nothing listens.
    ScopedEnv portalDe{"CORVANA_PORTAL_HOST_DE", "127.0.0.1:9"};
    ScopedEnv portalInt{"CORVANA_PORTAL_HOST_INT", "127.0.0.1:9"};
};

void expectLoginWindowAtFirstStart(Tool& tool) {
    const std::string readOut = tool.readOut();
    ASSERT_FALSE(readOut.empty()) << "no read-out from the program: " << tool.why();
    EXPECT_TRUE(visible(readOut, "Form3.")) << readOut;
    EXPECT_TRUE(visible(readOut, "Form3.Edit1")) << readOut;
    EXPECT_FALSE(visible(readOut, "Form4.")) << readOut;
}

TEST_F(Program, FirstStartShowsTheLoginWindow) {
    Tool tool(kBin / "pcorvanabrowser_uidump.exe", dir.file("ui.txt"));
    expectLoginWindowAtFirstStart(tool);
}

// The program takes no options, Qt's own included: a platform Qt does not have would end it.
TEST_F(Program, QtsOwnOptionsAreNotTaken) {
    Tool tool(kBin / "pcorvanabrowser_uidump.exe", dir.file("ui.txt"),
              L"-platform nosuch -platformpluginpath C:\\nowhere");
    expectLoginWindowAtFirstStart(tool);
}

// Logoff or shutdown while the login window waits: the tool ends by itself, with exit code 0,
// as on a termination request on Linux.
TEST_F(Program, LogoffDuringTheFirstStartLoginEndsTheTool) {
    ScopedEnv windows{"QT_QPA_PLATFORM", "windows"}; // windows of the system's, to be sent to
    Tool tool(kBin / "pcorvanabrowser_uidump.exe", dir.file("ui.txt"));
    expectLoginWindowAtFirstStart(tool);
    ASSERT_GE(tool.sendToWindows(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
    tool.sendToWindows(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(tool.exitCode(20000), 0);
}

// The program folder as it is installed, without the Qt it was built with: it holds every DLL
// and plugin the program needs. The folder cmake --install lays out (by the test
// program_folder_install before this one), or the one setup.exe installed into when the package
// test names it in CORVANA_INSTALLED_FOLDER. The twin sits beside the installed program while
// the case runs, and goes with it, so that the uninstaller finds only what it installed.
TEST_F(Program, TheInstalledFolderStartsOnItsOwn) {
    const char* installed = std::getenv("CORVANA_INSTALLED_FOLDER");
    const fs::path folder =
        installed && *installed ? fs::path(installed) : fs::path(CORVANA_BUILD_DIR "/program-test");
    ASSERT_TRUE(fs::exists(folder / "pcorvanabrowser.exe")) << folder;
    ASSERT_TRUE(fs::exists(folder / "Bilder"));
    const fs::path twin = folder / "pcorvanabrowser_uidump.exe";
    fs::copy_file(kBin / "pcorvanabrowser_uidump.exe", twin, fs::copy_options::overwrite_existing);
    struct Remove {
        fs::path file;
        ~Remove() {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    } removeTwin{twin};
    // The platform plugin a user's PC runs (the offscreen one is the build tree's only).
    ScopedEnv windows{"QT_QPA_PLATFORM", "windows"};
    {
        Tool tool(twin, dir.file("ui.txt"));
        expectLoginWindowAtFirstStart(tool);
    } // ended before its file goes
}

} // namespace
