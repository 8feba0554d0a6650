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

// The hidden name a download is written under beside its target while it runs: "." + the
// target's name + `tag` (".1a2b3c4d.part"). The target's name is cut at a character boundary
// so that this name, and `reserve` bytes the writer may still append to it, fit in
// kMaxDownloadNameBytes: a target of the full length still gets its part file.
//
//   hiddenPartName("price.zip", ".1a2b3c4d.part", 9) // ".price.zip.1a2b3c4d.part"
std::string hiddenPartName(std::string_view targetName, std::string_view tag, std::size_t reserve);

} // namespace corvana
