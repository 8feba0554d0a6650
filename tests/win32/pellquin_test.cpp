// pellquin.exe as a technician runs it on Windows: against the simulated remote on wine's COM
// port, found through the stand-in bridge library and the registry's "PortName", with its
// output and exit codes as the process gives them.
#include "tests/win32/winsim.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32util.h"
#include "tests/cli/codefile.h"
#include "tests/netsupport/ftpstub.h"
#include "tests/support/scratchdir.h"
#include "tests/win32/deviceentry.h"

using namespace corvana::test;
namespace fs = std::filesystem;

namespace {

const std::string kPellquin = CORVANA_BUILD_BIN "/pellquin.exe";

struct Ran {
    int code = -1;
    std::string out, err;
};

std::string drain(HANDLE h) {
    std::string text;
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        text.append(buf, n);
    ::CloseHandle(h);
    return text;
}

// Runs `exe` with `args`, its standard output and error each into a pipe of ours.
Ran run(const std::vector<std::string>& args, const std::string& exe = kPellquin) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !::CreatePipe(&errRead, &errWrite, &inherit, 0))
        throw std::runtime_error("no pipe");
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    const HANDLE nul = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    std::string cmd = "\"" + exe + "\"";
    for (const auto& a : args)
        cmd += " \"" + a + "\"";
    PROCESS_INFORMATION pi{};
    std::wstring wideCmd = corvana::platform::widePath(cmd);
    const BOOL started = ::CreateProcessW(corvana::platform::widePath(exe).c_str(), wideCmd.data(),
                                          nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    ::CloseHandle(nul);
    Ran r;
    if (!started) {
        ::CloseHandle(outRead);
        ::CloseHandle(errRead);
        r.err = "cannot start " + exe;
        return r;
    }
    std::thread errors([&] { r.err = drain(errRead); });
    r.out = drain(outRead);
    errors.join();
    DWORD code = 0;
    if (::WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0 &&
        ::GetExitCodeProcess(pi.hProcess, &code))
        r.code = static_cast<int>(code);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    return r;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    return text;
}

class PellquinExe : public ::testing::Test {
protected:
    PellquinExe() { sim.publishBridge(); }

    WinSim sim{{"--type", "02"}};
    TempDir files;
};

TEST_F(PellquinExe, InfoReadsTheRemoteOutThroughTheLookup) {
    const Ran r = run({"info"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "designation       QYX85123-PQ\nhardware version  DVD1\n"
                     "read-out code     123\nport              " +
                         sim.portName() + "\n");
}

TEST_F(PellquinExe, ProgramSendsTheFramesItPrints) {
    const std::string code = files.write("code.hex", codeFile(0x12BF));
    const Ran frames = run({"frames", code, "--type", "DVD"});
    ASSERT_EQ(frames.code, 0) << frames.err;
    const Ran programmed = run({"program", code, "--type", "02"});
    ASSERT_EQ(programmed.code, 0) << programmed.err;
    EXPECT_EQ(joined(sim.frames()), frames.out);
    EXPECT_EQ(std::count(frames.out.begin(), frames.out.end(), '\n'), 2 + 11);
    // A pipe is no console: plain lines, no redrawing.
    EXPECT_NE(programmed.err.find("programming: 11/11 blocks"), std::string::npos)
        << programmed.err;
    EXPECT_EQ(programmed.err.find('\r'), std::string::npos);
}

// The run log on Windows: in the folder XDG_STATE_HOME names, listed by `log`, its "send"
// lines the frames the remote got.
TEST_F(PellquinExe, ProgramLeavesARunLogThatLogLists) {
    ScopedEnv state("XDG_STATE_HOME", files.file("state"));
    const std::string code = files.write("PQD_12345.hex", codeFile(0x10BF));
    const Ran programmed = run({"program", code, "--type", "02"});
    ASSERT_EQ(programmed.code, 0) << programmed.err;
    const Ran list = run({"log"});
    EXPECT_EQ(list.code, 0) << list.err;
    for (const char* column : {"12345", "02 DVD", "programmed", "pellquin program"})
        EXPECT_NE(list.out.find(column), std::string::npos) << column << ": " << list.out;
    const Ran shown = run({"log", "1"});
    std::istringstream lines(shown.out);
    std::string sent;
    for (std::string l; std::getline(lines, l);)
        if (l.size() > 31 && l.compare(24, 7, "send   ") == 0)
            sent += l.substr(31) + "\n";
    EXPECT_EQ(sent, joined(sim.frames()));
}

TEST_F(PellquinExe, VerifyAndTheExitCodesOfTheProcess) {
    const std::string code = files.write("code.hex", codeFile(0x103F));
    const Ran verified = run({"program", code, "--type", "02", "--verify", "QYX85123-PQ"});
    EXPECT_EQ(verified.code, 0) << verified.err;
    EXPECT_NE(verified.out.find("verified QYX85123-PQ (DVD1)\n"), std::string::npos)
        << verified.out;
    EXPECT_EQ(run({"program", code, "--type", "02", "--verify", "QYX81123-PQ"}).code, 7);
    EXPECT_EQ(run({"check", files.write("bad.hex", ":10100020")}).code, 2);
    EXPECT_EQ(run({"program"}).code, 1);
    ASSERT_EQ(sim.command("type 00"), "ok");
    const Ran wrong = run({"program", code, "--type", "02"});
    EXPECT_EQ(wrong.code, 4);
    EXPECT_NE(wrong.err.find("Wrong Hardware ! - Please connect QYX PQ DVD!"), std::string::npos)
        << wrong.err;
    ASSERT_EQ(sim.command("silent"), "ok");
    EXPECT_EQ(run({"info", "--port", sim.portName()}).code, 3);
}

TEST_F(PellquinExe, PortsShowsTheCableAndItsPortName) {
    const Ran r = run({"ports"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("  vendor id   10c4\n  product id  ea60\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  port        " + sim.portName() + "  (\\\\.\\" + sim.portName() + ")\n"),
              std::string::npos)
        << r.out;
}

// A copy of pellquin.exe in `folder` (UTF-8), with the DLLs of the build beside it that it
// needs (the compiler's and Qt's, in a build with the windows), but not the bridge library.
std::string copyProgram(const std::string& folder) {
    const fs::path to(corvana::platform::widePath(folder));
    for (const auto& e : fs::directory_iterator(fs::path(kPellquin).parent_path()))
        if (e.path().extension() == ".dll" && e.path().filename() != "CP210xManufacturing.dll")
            fs::copy_file(e.path(), to / e.path().filename());
    fs::copy_file(fs::path(kPellquin), to / "pellquin.exe");
    return folder + "\\pellquin.exe";
}

// Without the vendor's library beside it the tool asks Windows' device list: with no bridge
// listed it says where it looked; with the cable's entries as the USB and port drivers leave
// them (a single-interface bridge) it lists the cable and its port, and reads the remote out.
TEST_F(PellquinExe, WithoutTheBridgeLibraryTheDeviceListFindsTheCable) {
    fs::create_directories(files.file("alone"));
    const std::string alone = copyProgram(files.file("alone"));
    const std::string looked =
        "asked Windows' device list (SetupAPI); CP210xManufacturing.dll nicht geladen";
    const Ran none = run({"ports"}, alone);
    EXPECT_EQ(none.code, 3);
    EXPECT_NE(none.err.find(looked), std::string::npos) << none.err;
    EXPECT_EQ(run({"info"}, alone).code, 3);
    EXPECT_EQ(run({"info", "--port", sim.portName()}, alone).code, 0);

    const DeviceEntry cable("VID_10C4&PID_EA60\\SHOP0001", sim.portName());
    const Ran ports = run({"ports"}, alone);
    EXPECT_EQ(ports.code, 0) << ports.err;
    EXPECT_EQ(ports.out,
              "lookup      " + looked +
                  " (Fehler 126)\n"
                  "cable 0  (the one the port lookup uses)\n"
                  "  product     CP2102 USB to UART Bridge Controller\n"
                  "  vendor id   10c4\n  product id  ea60\n  serial      SHOP0001\n"
                  "  key path    SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_10c4&Pid_ea60\\"
                  "SHOP0001\\Device Parameters\n"
                  "  port        " +
                  sim.portName() + "  (\\\\.\\" + sim.portName() + ")\n");
    const Ran info = run({"info"}, alone);
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("designation       QYX85123-PQ\n"), std::string::npos) << info.out;
}

// The code file as the server has it, byte for byte, also on standard output: line ends and
// the end-of-file byte must not be translated on the way.
// The shipped command line refuses a portal or code server that is not loopback.
TEST(PellquinSite, AForeignOverrideIsRefusedWithALineOnStandardError) {
    ScopedEnv portal{"CORVANA_PORTAL_HOST_INT", "192.0.2.1:9"};
    ScopedEnv host{"CORVANA_CODE_SERVER", "198.51.100.7"};
    const Ran shown = run({"--version"});
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.err.find("CORVANA_PORTAL_HOST_INT=192.0.2.1:9 refused"), std::string::npos)
        << shown.err;
    EXPECT_NE(shown.err.find("CORVANA_CODE_SERVER=198.51.100.7 refused"), std::string::npos)
        << shown.err;
    EXPECT_EQ(shown.out.find("192.0.2.1"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("198.51.100.7"), std::string::npos) << shown.out;
}

TEST(PellquinFetch, DownloadsTheFileUnchanged) {
    FtpStub server;
    ScopedEnv host{"CORVANA_CODE_SERVER", "127.0.0.1"};
    ScopedEnv port{"CORVANA_CODE_SERVER_PORT", std::to_string(server.port())};
    const std::string bytes = codeFile(0x103F) + "\n\r\x1a" + std::string(1, '\0');
    server.setFile("PQD_12345.hex", bytes);
    TempDir files;
    const std::string target = files.file("PQD_12345.hex");
    const Ran saved = run({"fetch", "PQD_12345.hex", "-o", target});
    EXPECT_EQ(saved.code, 0) << saved.err;
    std::ifstream in(target, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), bytes);
    const Ran piped = run({"fetch", "PQD_12345.hex", "-o", "-"});
    EXPECT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.out, bytes);
    EXPECT_EQ(run({"fetch", "PQD_99999.hex", "-o", files.file("missing.hex")}).code, 6);
    EXPECT_FALSE(fs::exists(files.file("missing.hex")));
}

// The version of a copy under C:\Users\Jürgen: its own path reaches the system unchanged.
TEST(PellquinVersion, IsReadFromAUserFolderWithUmlauts) {
    TempDir dir;
    const std::string folder = dir.path() + "\\J\xc3\xbcrgen";
    ASSERT_TRUE(::CreateDirectoryW(corvana::platform::widePath(folder).c_str(), nullptr));
    const Ran r = run({"--version"}, copyProgram(folder));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("2.2.0.3"), std::string::npos) << r.out;
}

// The console outlives pellquin: the shell it was started from keeps its code page, whether
// pellquin ends well or with an error.
TEST(PellquinConsole, GetsItsCodePageBackAsItFoundIt) {
    if (!::GetConsoleWindow() && !::AllocConsole() && ::GetConsoleOutputCP() == 0)
        GTEST_SKIP() << "no console to share";
    const UINT before = ::GetConsoleOutputCP();
    ASSERT_TRUE(::SetConsoleOutputCP(850));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"no-such-command"}}) {
        const Ran r = run(args);
        EXPECT_EQ(r.code == 0, args[0] == "--version") << r.err;
        EXPECT_EQ(::GetConsoleOutputCP(), 850u) << args[0];
    }
    ::SetConsoleOutputCP(before);
}

// The German texts as the user sees them: into a pipe or a file as UTF-8, onto a console as
// wide characters, whatever the console's code page (850 here, a German console's, where
// UTF-8's bytes would show "g├╝ltiger"); the code page stays as it was.
TEST(PellquinConsole, UmlautsReadRightInAFileAndOnAConsole) {
    TempDir files;
    const std::string bad = files.write("bad.hex", ":0Z00000100\n");
    const std::string text = "ist kein g\xc3\xbcltiger Integerwert";
    const Ran piped = run({"check", bad});
    EXPECT_EQ(piped.code, 2);
    EXPECT_NE(piped.err.find(text), std::string::npos) << piped.err;

    // A console of the test's own; wine makes one only where it has a terminal to show it on
    // (the test pellquin_console runs this case under one, and wants the console).
    if (!::GetConsoleWindow() && !::AllocConsole() && ::GetConsoleOutputCP() == 0) {
        if (std::getenv("CORVANA_CONSOLE_REQUIRED"))
            FAIL() << "no console";
        GTEST_SKIP() << "no console to show the texts on";
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(console, &info));
    const COORD home{0, 0};
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD n = 0;
    ::FillConsoleOutputCharacterW(console, L' ', cells, home, &n);
    ::SetConsoleCursorPosition(console, home);
    const UINT before = ::GetConsoleOutputCP();
    ASSERT_TRUE(::SetConsoleOutputCP(850));

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = console;
    si.hStdError = console;
    std::wstring cmd = L"\"" + corvana::platform::widePath(kPellquin) + L"\" check \"" +
                       corvana::platform::widePath(bad) + L"\"";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessW(corvana::platform::widePath(kPellquin).c_str(), cmd.data(),
                                 nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    ::WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(::GetConsoleOutputCP(), 850u);
    ::SetConsoleOutputCP(before);

    std::wstring shown(cells, L' ');
    ASSERT_TRUE(::ReadConsoleOutputCharacterW(console, shown.data(), cells, home, &n));
    ::CloseHandle(console);
    shown.resize(n);
    EXPECT_NE(shown.find(L"ist kein g\u00fcltiger Integerwert"), std::wstring::npos)
        << corvana::platform::utf8Path(shown.substr(0, 200));
}

} // namespace
