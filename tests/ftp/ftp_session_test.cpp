// The FTP session of the code-file download: its fixed settings, and which failures it turns
// into a false result and which it lets through.
#include "net/ftpsession.h"

#include "platform/sockets.h"
#include "tests/netsupport/expect.h"
#include "tests/netsupport/ftpstub.h"
#include "tests/support/pumpuntil.h"
#include "tests/support/scratchdir.h"
#include "util/errors.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

namespace corvana {
namespace {

using test::FtpStub;
namespace ftp = test::ftp;
using Strings = std::vector<std::string>;

// Members initialize in declaration order, so the stub is listening before port reads
// server.port(), and every test gets a fresh stub, environment and scratch directory.
class FtpSessionTest : public ::testing::Test {
protected:
    FtpStub server;
    test::ScopedEnv host{"CORVANA_CODE_SERVER", "127.0.0.1"};
    test::ScopedEnv port{"CORVANA_CODE_SERVER_PORT", std::to_string(server.port())};
    test::TempDir dir;
};

// UseCodeServer reads host and port from the environment set by the fixture and fills in the fixed
// account, leaving the listing empty.
TEST_F(FtpSessionTest, UsesTheCodeServerWithTheFixedAccount) {
    net::TFtpSession session;
    session.UseCodeServer();
    EXPECT_EQ(session.Client.Host, "127.0.0.1");
    EXPECT_EQ(session.Client.Port, server.port());
    EXPECT_EQ(session.Client.Username, "ftpHEX");
    EXPECT_EQ(session.Client.Password, "47_qmr&cd$83");
    EXPECT_EQ(session.Listing.Count(), 0);
}

TEST_F(FtpSessionTest, RefusedDirectoryChangeIsFalseAndTheDownloadGoesOn) {
    // Every CWD is refused with 550.
    server.on("CWD", {ftp::reply("550 Permission denied\r\n")});
    server.setListing("QYX12345.hex\r\nQYX99999.hex\r\n");
    server.setFile("QYX12345.hex", ":00000001FF\r\n");
    const std::string local = dir.file("Printer.drv");
    {
        net::TFtpSession session;
        session.UseCodeServer();
        session.Client.Connect();
        EXPECT_FALSE(session.ChangeDirectory("."));
        const StringList& listing = session.ListFiles();
        // ListFiles hands back the session's own Listing member, not a separate list.
        EXPECT_EQ(&listing, &session.Listing);
        EXPECT_EQ(listing.lines(), (Strings{"QYX12345.hex", "QYX99999.hex"}));
        EXPECT_TRUE(session.Download("QYX12345.hex", local, true));
        session.Client.Disconnect();
    }
    ASSERT_TRUE(server.waitClosed());
    const Strings c = server.commands();
    // Nine commands reach the stub; the refused CWD at index 4 is still followed by LIST and RETR,
    // so the false result did not end the session.
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[4], "CWD .");
    EXPECT_EQ(c[6], "LIST");
    EXPECT_EQ(c[8], "RETR QYX12345.hex");
    // 13 is the length of ":00000001FF\r\n", so the file arrived unchanged.
    EXPECT_EQ(std::filesystem::file_size(local), 13u);
}

TEST_F(FtpSessionTest, FailedDownloadIsFalseAndReleaseClosesWithoutQuit) {
    const std::string local = dir.write("Printer.drv", "from an earlier run");
    {
        net::TFtpSession session;
        session.UseCodeServer();
        session.Client.Connect();
        // An empty code-file name still goes out as "RETR " and is refused.
        EXPECT_FALSE(session.Download("", local, true));
        // The refused transfer still leaves the local file in place, truncated to zero bytes.
        EXPECT_TRUE(std::filesystem::exists(local));
        EXPECT_EQ(std::filesystem::file_size(local), 0u);
        // With overwrite false and the file present, Download returns false without sending a
        // RETR, as the last command shows.
        EXPECT_FALSE(session.Download("x.hex", local, false)) << "the file exists";
    }
    ASSERT_TRUE(server.waitClosed());
    EXPECT_EQ(server.commands().back(), "RETR ");
    // Destroying the connected session without Disconnect closes the socket without sending QUIT.
    EXPECT_EQ(server.received().find("QUIT"), std::string::npos);
}

TEST_F(FtpSessionTest, ListingErrorsAreNotCaught) {
    server.on("LIST", {ftp::reply("550 No listing\r\n")});
    net::TFtpSession session;
    session.UseCodeServer();
    session.Client.Connect();
    // The 550 on LIST escapes ListFiles as EReplyError, whose text is the reply after its code.
    EXPECT_EQ(test::errorText<EReplyError>([&] { session.ListFiles(); }), "No listing\r\n");
}

TEST_F(FtpSessionTest, CancellationPassesThroughTheBooleanResults) {
    // The stub confirms the RETR and then goes silent, so Download blocks until it is aborted.
    server.on("RETR", {ftp::reply("150 ok\r\n"), ftp::hang()});
    net::TFtpSession session;
    session.UseCodeServer();
    session.Client.Connect();
    std::thread stopper([&] {
        // The stopper waits up to 10 seconds for the RETR to reach the stub, then aborts the
        // client from its own thread.
        test::waitUntil(
            [&] {
                const auto c = server.commands();
                return std::find(c.begin(), c.end(), "RETR f.hex") != c.end();
            },
            std::chrono::seconds(10));
        session.Client.Abort();
    });
    try {
        session.Download("f.hex", dir.file("Printer.drv"), true);
        ADD_FAILURE() << "the cancel was swallowed";
    } catch (const ESocketError& e) {
        // The abort arrives as ESocketError with ECANCELED instead of being turned into a false
        // result.
        EXPECT_EQ(e.osError, ECANCELED);
    }
    stopper.join();
    // After the abort the client no longer counts as connected.
    EXPECT_FALSE(session.Client.Connected());
}

} // namespace
} // namespace corvana
