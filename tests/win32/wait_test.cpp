// The waits that hold the thread of the windows: the socket wait and the wait for a serial
// write's completion run in slices, with the thread's WaitTick between them and a look at the
// message queue that takes nothing from it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "platform/sockets.h"
#include "platform/sysio.h"
#include "platform/win32util.h"

using namespace corvana;

namespace {

platform::Endpoint loopback() {
    platform::Endpoint e;
    auto* a = reinterpret_cast<sockaddr_in*>(&e.addr);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    e.len = sizeof *a;
    return e;
}

// A connection to a loopback listener that never answers: the download waiting for a reply.
struct SilentPeer {
    SilentPeer() {
        EXPECT_EQ(platform::listenTcp(loopback(), 4, listener), 0);
        platform::Endpoint local;
        EXPECT_EQ(platform::localEndpoint(listener, local), 0);
        const auto port = ntohs(reinterpret_cast<sockaddr_in*>(&local.addr)->sin_port);
        EXPECT_EQ(platform::connectTcp("127.0.0.1", port, true, nullptr, client), 0);
    }
    platform::Socket listener, client;
};

struct Case {
    const char* name;
    // Waits about 300 ms for something that does not come; true when it ended in time-out.
    std::function<bool()> wait;
};

class SlicedWait : public testing::TestWithParam<Case> {};

TEST_P(SlicedWait, TicksAndLeavesTheQueueAsItWas) {
    // A queue with a message for the windows, and user32 loaded as in the windowed program.
    ASSERT_TRUE(::LoadLibraryW(L"user32.dll"));
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue comes to be
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_APP + 7, 0, 0));

    int ticks = 0;
    bool timedOut = false;
    {
        const platform::WaitTick tick([&] { ++ticks; }, 25);
        timedOut = GetParam().wait();
    }
    EXPECT_TRUE(timedOut);
    EXPECT_GE(ticks, 4);
    // The tick stays with its scope.
    EXPECT_TRUE(GetParam().wait());
    EXPECT_GE(ticks, 4);
    EXPECT_LE(ticks, 20);

    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 7));
}

INSTANTIATE_TEST_SUITE_P(Waits, SlicedWait,
                         testing::Values(Case{"SocketReply",
                                              [] {
                                                  SilentPeer peer;
                                                  int which = 0;
                                                  return platform::waitReadable({peer.client.fd()},
                                                                                300, nullptr,
                                                                                which) == 0 &&
                                                         which == -1;
                                              }},
                                         Case{"WriteCompletion",
                                              [] {
                                                  const HANDLE never =
                                                      ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
                                                  const DWORD r = platform::waitAny(1, &never, 300);
                                                  ::CloseHandle(never);
                                                  return r == WAIT_TIMEOUT;
                                              }}),
                         [](const testing::TestParamInfo<Case>& p) {
                             return std::string(p.param.name);
                         });

TEST(SlicedWait, EndsWhenTheAnswerComes) {
    int ticks = 0;
    const platform::WaitTick tick([&] { ++ticks; }, 25);
    const HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread setter([&] {
        ::Sleep(150);
        ::SetEvent(done);
    });
    EXPECT_EQ(platform::waitAny(1, &done, INFINITE), WAIT_OBJECT_0);
    setter.join();
    ::CloseHandle(done);
    EXPECT_GE(ticks, 2);
}

TEST(DataListener, NoOtherProcessCanTakeItsPort) {
    platform::Socket listener;
    ASSERT_EQ(platform::listenTcp(loopback(), 1, listener), 0);
    BOOL exclusive = FALSE;
    int len = sizeof exclusive;
    ASSERT_EQ(::getsockopt(static_cast<SOCKET>(listener.fd()), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                           reinterpret_cast<char*>(&exclusive), &len),
              0);
    EXPECT_TRUE(exclusive);
}

} // namespace
