#pragma once
// Where a test runs, for the cases that cannot hold on one platform and skip themselves there
// with the reason: if (test::kOnWindows) GTEST_SKIP() << "why";

namespace corvana::test {

#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif
inline constexpr bool kOnLinux = !kOnWindows;

} // namespace corvana::test
