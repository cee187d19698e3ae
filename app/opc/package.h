// What Word and spreadsheet packages share: part names, relationships, content types,
// and writing a package whole through a temporary file.
#pragma once

#include "util/zip.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::opc {

inline constexpr const char* CONTENT_TYPES = "[Content_Types].xml";

// A part name with "." and ".." resolved and empty segments dropped ("word/../media/a.png" is
// "media/a.png"); "" when ".." climbs out of the package.
std::string normal_part_path(std::string_view path);

// The declaration the package's own parts (relationships, content types) are written with.
inline constexpr const char* PART_XML_DECLARATION = "<?xml version='1.0' encoding='UTF-8'?>\n";

// Relationship id -> target of a relationships part, leaving out entries without either.
// Throws xml::XmlError.
std::map<std::string, std::string> relationship_targets(std::string_view rels_xml);

// The content-types part with a Default entry for `ext` (lower case, no dot) added first,
// or nullopt when it has one already. Throws xml::XmlError.
std::optional<std::string> with_default_content_type(std::string_view types_xml, const std::string& ext);

// Failure while writing a package; `permission` marks a permission or lock failure,
// `sys_errno` is the system's error number behind it (0 when none).
class SaveError : public std::runtime_error {
 public:
  SaveError(const std::string& what, bool permission, int sys_errno = 0)
      : std::runtime_error(what), permission_(permission), sys_errno_(sys_errno) {}
  bool permission() const { return permission_; }
  int sys_errno() const { return sys_errno_; }

 private:
  bool permission_;
  int sys_errno_;
};

// Writes the entries, in order, as the package at `out_path` through a temporary file
// beside it and one rename: an existing file is replaced whole or left untouched, and no
// temporary file remains. Throws SaveError.
void write_package(const std::string& out_path, const std::vector<const zip::Entry*>& entries);

}  // namespace qv::opc
