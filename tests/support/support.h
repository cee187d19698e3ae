// Test helpers: packages built in code from a few lines of WordprocessingML, temp folders.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// A fresh empty folder under the system temp folder, removed at process exit.
std::string temp_dir();

// Writes a ZIP archive with the given entries, in order.
void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
std::vector<std::pair<std::string, std::string>> read_zip(const std::string& path);

// Namespace declarations used by the fixtures' root element.
extern const char* const kWordNs;

// A minimal but complete Word package whose body holds `body_xml`. Extra entries are
// appended after the standard ones (content types, rels, document, styles).
std::string make_docx(const std::string& dir, const std::string& name, const std::string& body_xml,
                      const std::vector<std::pair<std::string, std::string>>& extra = {},
                      const std::string& doc_rels = "");

// Text escaped for XML character data (&, <, >).
std::string xml_escape(const std::string& s);

// w:p with one run of text.
std::string para(const std::string& text);
// w:tbl with the given rows of cell texts.
std::string table(const std::vector<std::vector<std::string>>& rows);
// w:sdt with a tag and one paragraph of text.
std::string sdt(const std::string& tag, const std::string& text);

}  // namespace qv::test
