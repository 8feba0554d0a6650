#pragma once
// The file name a download is saved under. The name comes from the server (its
// Content-Disposition or address), so it is made harmless before it is put beside a folder:
//
//   const std::string name = safeDownloadName(suggested); // "../../x" -> "_.._x"
//   const auto path = folder / std::filesystem::u8path(name);
//
// The result is one plain name in UTF-8, never empty, that stays inside any folder on Linux
// and on Windows: no separators, no leading dots, no control characters, no device names.

#include <string>
#include <string_view>

namespace corvana {

// Longest result in bytes: the common file-name limit of Linux and Windows file systems.
inline constexpr std::size_t kMaxDownloadNameBytes = 255;

// What a name without any usable character becomes.
inline constexpr const char* kFallbackDownloadName = "download";

std::string safeDownloadName(std::string_view serverName);

} // namespace corvana
