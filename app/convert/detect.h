// Format detection, opening of Word files and the target checks.
#pragma once

#include "convert/errors.h"
#include "docx_io/package.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qv::convert {

// Format identifier -> display label.
extern const std::map<std::string, std::string> FORMAT_LABEL;

// "legal500", "chambers" or nullopt.
std::optional<std::string> detect_format(const docx_io::Document& doc);
// Label of a recognised but unsupported Chambers submission type; never throws.
std::optional<std::string> unsupported_variant(const docx_io::Document& doc);
// The refusal of a file past the size bounds; `which` is "SOURCE", "TARGET" or "spreadsheet".
std::string too_large_message(const std::string& which);
// The path, lower-cased, ends in ".xls".
bool is_legacy_xls(const std::string& path);
// A format identifier for a file on disk, or nullopt; never throws, converts nothing.
std::optional<std::string> detect_format_path(const std::string& path);
// Best guess of the form inside a legacy file, from its raw bytes; never throws.
std::optional<std::string> sniff_legacy_doc(const std::string& path);
// Refuses a path that exists but is not a regular file (a folder, a pipe, a device), which
// could never be read or would block the read forever. `which` is "SOURCE" or "TARGET".
// A missing file passes: opening it gives the usual message. Throws ConvertError.
void assert_regular_input(const std::string& path, const std::string& which);
// Opens a Word file (converting a legacy one first); `which` is "SOURCE" or "TARGET".
// A source is opened MainOnly. Throws ConvertError with the user's sentence, or Cancelled
// when the user stopped a legacy conversion.
std::unique_ptr<docx_io::Document> open_doc(const std::string& path, const std::string& which);
// Refuses a source that lost too much of its form to be read safely. Throws ConvertError.
void assert_readable_source(const docx_io::Document& doc);
// Refuses a target that is not a fillable template of `format`. Throws ConvertError.
void assert_fillable_target(const docx_io::Document& doc, const std::string& format);

}  // namespace qv::convert
