// Paths travel through the program as UTF-8 strings. On Windows the narrow calls of the C
// and C++ libraries (fopen, std::filesystem::path from a std::string, rename) read a string
// in the ANSI code page instead, which loses every character outside it and cannot replace
// an existing file; these helpers do the same work by UTF-8 on every platform.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::fs {

inline std::filesystem::path to_path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string to_utf8(const std::filesystem::path& p) {
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

// fopen by a UTF-8 path; nullptr with errno set on failure.
std::FILE* open_file(const std::string& path, const char* mode);

// Renames `from` over `to`, replacing an existing `to` in one step. 0 on success, else
// an errno value (EACCES for a file that is locked or read-only).
int replace_file(const std::string& from, const std::string& to);

}  // namespace qv::fs
