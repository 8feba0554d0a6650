// Against nginx, a web server a portal may well run behind, on loopback with a configuration
// of the test's own, serving the statistics page the completion report asks for: a page with
// a body, an empty one, a redirect, a missing page, a body nginx sends in chunks (server-side
// includes make its length unknown beforehand), and two reports over one kept-alive
// connection, as nginx's own access log records them.
#include "net/httpclient.h"

#include "tests/netsupport/loopback.h"
#include "tests/netsupport/serverprocess.h"
#include "tests/support/scratchdir.h"
#include "util/errors.h"
#include "util/wholefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace corvana {
namespace {

namespace fs = std::filesystem;

const char* const kSession = "/(S(e2ezqkwbxnaslmd0cryt4uvj))";

class HttpNginxTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string nginx = test::findProgram("nginx");
        ASSERT_FALSE(nginx.empty()) << "nginx is missing (tools/deps.sh installs it)";

        // As root nginx serves as nobody: the pages must be readable for it.
        fs::permissions(pages.path(), fs::perms(0755));
        // The multiplier 13 is odd, so every run of 256 bytes holds each byte value once; for
        // example, i = 20 gives 260 % 256 = 4. A byte-for-byte comparison therefore catches any
        // text or charset conversion of the body.
        for (int i = 0; i < 20000; ++i)
            page += static_cast<char>(i * 13 % 256);
        pages.write("statistik.html", page);
        pages.write("empty.html", "");
        // The server-side include echoes the QYX query argument into the page. Its length is then
        // known only per request, which is what makes nginx send the body in chunks.
        pages.write("chunked.html", "<p>gemeldet: <!--# echo var=\"arg_QYX\" --></p>\n" +
                                        std::string(9000, 'z') + "\n");
        // The temp paths in the configuration below all point under this directory, so they lie
        // inside the scratch area.
        fs::create_directory(work.file("tmp"));

        // Each attempt takes a fresh port, because a port found free can be taken before nginx
        // binds it. After five failed attempts the assertion below reports the last server's
        // error.
        for (int attempt = 0; attempt < 5 && !(server && server->ok()); ++attempt) {
            port = test::freeLoopbackPort();
            const std::string w = work.path();
            // "daemon off" keeps nginx in the foreground as the started process. The conn log
            // format writes the connection serial and the request count on that connection, which
            // the keep-alive test parses. The user line is added only when running as root.
            const std::string conf = work.write(
                "nginx.conf",
                "daemon off;\nworker_processes 1;\npid " + w + "/nginx.pid;\nerror_log " + w +
                    "/error.log info;\n" + (::geteuid() == 0 ? "user nobody nogroup;\n" : "") +
                    "events { worker_connections 64; }\n"
                    "http {\n"
                    "  log_format conn '$connection $connection_requests \"$request\" $status';\n"
                    "  access_log " +
                    w +
                    "/access.log conn;\n"
                    "  client_body_temp_path " +
                    w + "/tmp/body;\n  proxy_temp_path " + w + "/tmp/proxy;\n" +
                    "  fastcgi_temp_path " + w + "/tmp/fastcgi;\n  uwsgi_temp_path " + w +
                    "/tmp/uwsgi;\n  scgi_temp_path " + w + "/tmp/scgi;\n" +
                    "  default_type text/html;\n"
                    "  server {\n"
                    "    listen 127.0.0.1:" +
                    std::to_string(port) +
                    ";\n"
                    "    root " +
                    pages.path() +
                    ";\n"
                    "    location ~ ^/Corvana/.*/Statistik\\.aspx$ {\n"
                    "      rewrite ^ /statistik.html break;\n    }\n"
                    "    location ~ ^/empty/.*/Statistik\\.aspx$ {\n"
                    "      rewrite ^ /empty.html break;\n    }\n"
                    "    location ~ ^/moved/.*/Statistik\\.aspx$ {\n"
                    "      return 302 /Default.aspx;\n    }\n"
                    "    location ~ ^/chunked/.*/Statistik\\.aspx$ {\n"
                    "      ssi on;\n      rewrite ^ /chunked.html break;\n    }\n"
                    "  }\n"
                    "}\n");
            // The -p option makes the work directory nginx's prefix, and its console output goes
            // to nginx.out.
            server = std::make_unique<test::ServerProcess>(
                std::vector<std::string>{nginx, "-c", conf, "-p", w}, port, work.file("nginx.out"));
        }
        ASSERT_TRUE(server->ok()) << server->error();
        base = "http://127.0.0.1:" + std::to_string(port);
    }

    // For example, url("/Corvana") gives base + "/Corvana" + kSession +
    // "/Statistik.aspx?QYX=QYX12345-PQ". The first location matches this and rewrites it to
    // statistik.html.
    std::string url(const std::string& area) {
        return base + area + kSession + "/Statistik.aspx?QYX=QYX12345-PQ";
    }

    // What nginx logged: connection number, request on it, request line, status.
    std::vector<std::string> accessLog() {
        std::vector<std::string> lines;
        // One entry per logged line; an empty log gives an empty vector.
        std::istringstream in(ReadWholeFile(work.file("access.log")));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }

    test::TempDir pages, work;
    std::string page, base;
    uint16_t port = 0;
    std::unique_ptr<test::ServerProcess> server;
};

TEST_F(HttpNginxTest, ThePageWithABodyByteForByte) {
    net::HttpClient client;
    test::AbortAfter watchdog(client);
    EXPECT_EQ(client.Get(url("/Corvana")), page);
    EXPECT_EQ(client.ResponseCode(), 200);
}

TEST_F(HttpNginxTest, AnEmptyPageIsTheEmptyText) {
    net::HttpClient client;
    test::AbortAfter watchdog(client);
    EXPECT_EQ(client.Get(url("/empty")), "");
    EXPECT_EQ(client.ResponseCode(), 200);
}

TEST_F(HttpNginxTest, ARedirectAndAMissingPageAreProtocolErrors) {
    net::HttpClient client;
    test::AbortAfter watchdog(client);
    // "/nowhere" matches none of the locations, so nginx looks for the path under the root and
    // answers 404.
    const std::vector<std::pair<std::string, int>> cases{{"/moved", 302}, {"/nowhere", 404}};
    for (const auto& [area, code] : cases) {
        try {
            client.Get(url(area));
            ADD_FAILURE() << area << ": no error";
        } catch (const net::EHttpProtocolError& e) {
            EXPECT_EQ(e.statusCode, code) << e.what();
            // 13 characters is the length of "HTTP/1.1 " plus three digits and a space, as in
            // "HTTP/1.1 302 ".
            EXPECT_EQ(std::string(e.what()).substr(0, 13), "HTTP/1.1 " + std::to_string(code) + " ")
                << e.what();
            // nginx's own error pages name nginx in their body, so this shows the exception keeps
            // the response body.
            EXPECT_NE(e.ResponseBody.find("nginx"), std::string::npos) << e.ResponseBody;
        }
    }
    // The redirect was not followed.
    for (const auto& line : accessLog())
        EXPECT_EQ(line.find("Default.aspx"), std::string::npos) << line;
}

TEST_F(HttpNginxTest, AChunkedBody) {
    // That nginx does chunk this page, asked as the client asks.
    const test::SocketFd raw = test::connectTo("127.0.0.1", port);
    ASSERT_NE(raw, test::kNoSocket);
    ASSERT_TRUE(test::sendAll(raw, "GET /chunked" + std::string(kSession) +
                                       "/Statistik.aspx?QYX=QYX12345-PQ HTTP/1.1\r\n"
                                       "Host: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    std::string head;
    char buf[4096];
    // Reading stops at the blank line ending the headers, or when receiveSome returns zero or
    // less.
    for (long n; head.find("\r\n\r\n") == std::string::npos &&
                 (n = test::receiveSome(raw, buf, sizeof buf)) > 0;)
        head.append(buf, static_cast<size_t>(n));
    test::closeSocket(raw);
    // If no blank line arrived, find gives npos and substr keeps the whole text.
    head = head.substr(0, head.find("\r\n\r\n"));
    EXPECT_NE(head.find("\r\nTransfer-Encoding: chunked"), std::string::npos) << head;
    EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;

    net::HttpClient client;
    test::AbortAfter watchdog(client);
    // The include directive is replaced by the QYX value from the query, so the decoded body
    // matches the file with that value in place.
    EXPECT_EQ(client.Get(url("/chunked")),
              "<p>gemeldet: QYX12345-PQ</p>\n" + std::string(9000, 'z') + "\n");
}

TEST_F(HttpNginxTest, TwoReportsInARowOverOneConnection) {
    net::HttpClient client;
    test::AbortAfter watchdog(client);
    EXPECT_EQ(client.Get(url("/Corvana")), page);
    // The client still holds the connection after the first response, which the second Get then
    // reuses.
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.Get(base + "/Corvana" + kSession + "/Statistik.aspx?QYX=QYX67890-PQ"), page);
    client.Disconnect();
    // nginx writes its log line after each response: wait for the second one.
    std::vector<std::string> log;
    // Polls for up to 100 × 50 ms, that is five seconds.
    for (int i = 0; i < 100 && (log = accessLog()).size() < 2; ++i)
        usleep(50000);
    ASSERT_EQ(log.size(), 2u);
    // Group 1 is nginx's connection serial, group 2 the request number on that connection, and
    // group 3 the request URI.
    const std::regex line(R"((\d+) (\d+) "GET (\S+) HTTP/1.1" 200)");
    std::smatch first, second;
    ASSERT_TRUE(std::regex_match(log[0], first, line)) << log[0];
    ASSERT_TRUE(std::regex_match(log[1], second, line)) << log[1];
    // Equal serials mean both requests travelled over one connection. Numbers 1 and 2 below
    // confirm the order in which they arrived.
    EXPECT_EQ(first[1], second[1]) << "two connections: " << log[0] << " / " << log[1];
    EXPECT_EQ(first[2], "1");
    EXPECT_EQ(second[2], "2");
    EXPECT_EQ(second[3], std::string("/Corvana") + kSession + "/Statistik.aspx?QYX=QYX67890-PQ");
}

} // namespace
} // namespace corvana
