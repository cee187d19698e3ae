/*
 * Gives tests their scratch folders and builds ZIP and Word packages from strings. para, table and
 * sdt return XML fragments, make_docx wraps such a body in the parts a Word package needs, and
 * write_zip stores the parts in the order given. The scratch folders are numbered children of one
 * root, created on first use and removed when static objects are destroyed. The folder counter is
 * a plain static, so temp_dir expects calls from one thread at a time.
 */
#include "support/support.h"

#include "util/zip.h"

#include <filesystem>
#include <random>

#include <unistd.h>

namespace qv::test {

namespace stdfs = std::filesystem;

namespace {
struct TempRoot {
  std::string path;
  TempRoot() {
    std::random_device rd;
    // The random number and the process id together keep test programs running at the same time
    // out of each other's folders.
    path = (stdfs::temp_directory_path() / ("qv_test_" + std::to_string(rd()) + std::to_string(::getpid()))).string();
    stdfs::create_directories(path);
  }
  ~TempRoot() {
    std::error_code ec;
    // Read-only folders made by tests must be writable again to be removed.
    for (auto& e : stdfs::recursive_directory_iterator(path, ec))
      stdfs::permissions(e.path(), stdfs::perms::owner_all, stdfs::perm_options::add, ec);
    // With ec a failed removal is ignored; an exception leaving a destructor would end the
    // program.
    stdfs::remove_all(path, ec);
  }
};
TempRoot& root() {
  // Built on the first call, so a program that asks for no folder creates none. The destructor
  // runs at normal exit, so a crash leaves the folder behind.
  static TempRoot r;
  return r;
}
}  // namespace

std::string temp_dir() {
  static int n = 0;
  auto p = stdfs::path(root().path) / std::to_string(++n);
  stdfs::create_directories(p);
#ifdef _WIN32
  // Spelt with '/', as the tests join names onto it that way.
  auto g = p.generic_u8string();
  // The iterator copy compiles whether generic_u8string returns std::string or, from C++20 on,
  // std::u8string.
  return std::string(g.begin(), g.end());
#else
  return p.string();
#endif
}

void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<zip::Entry> es;
  for (auto& [n, d] : entries) es.push_back({n, d});
  std::vector<const zip::Entry*> ptrs;
  // Pointers are taken once es has stopped growing, as a push_back that reallocates would leave
  // earlier ones dangling.
  for (auto& e : es) ptrs.push_back(&e);
  zip::write_all(path, ptrs);
}

std::vector<std::pair<std::string, std::string>> read_zip(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& e : zip::read_all(path)) out.emplace_back(e.name, e.data);
  return out;
}

// Every prefix listed in mc:Ignorable must be declared on the same root, so the w14 and w15
// declarations have to stay with it.
const char* const kWordNs =
    "xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
    "xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\" "
    "mc:Ignorable=\"w14 w15\"";

std::string make_docx(const std::string& dir, const std::string& name, const std::string& body_xml,
                      const std::vector<std::pair<std::string, std::string>>& extra, const std::string& doc_rels) {
  const std::string ct =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "</Types>";
  const std::string pkg_rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  // rId1 is taken by the styles part, so relationships passed in doc_rels need other ids.
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>" +
      doc_rels + "</Relationships>";
  const std::string styles =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>";
  // body_xml goes in unescaped. The section properties follow it because sectPr must be the last
  // child of the body.
  const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document " +
                          std::string(kWordNs) + "><w:body>" + body_xml +
                          "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
  std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml", ct},
      {"_rels/.rels", pkg_rels},
      {"word/document.xml", doc},
      {"word/_rels/document.xml.rels", rels},
      {"word/styles.xml", styles},
  };
  // An extra entry named like a standard part is added beside it and does not replace it.
  for (auto& e : extra) entries.push_back(e);
  std::string path = (stdfs::path(dir) / name).string();
  write_zip(path, entries);
  return path;
}

std::string xml_escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    // Each input character is looked at once, so the "&" of an added entity is not escaped again:
    // "a<b&c" becomes "a&lt;b&amp;c". Quotes pass through, so the result suits element text and
    // not attribute values.
    if (c == '&') o += "&amp;";
    else if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else o.push_back(c);
  }
  return o;
}

std::string para(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + xml_escape(text) + "</w:t></w:r></w:p>";
}

std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::string s = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>";
  for (auto& r : rows) {
    s += "<w:tr>";
    // A table cell must contain at least one paragraph, so even an empty text goes through para.
    for (auto& c : r) s += "<w:tc>" + para(c) + "</w:tc>";
    s += "</w:tr>";
  }
  return s + "</w:tbl>";
}

std::string sdt(const std::string& tag, const std::string& text) {
  // The id comes from the tag and lies between 0 and 99999, so equal tags get equal ids. The tag
  // is not escaped, while para escapes the text.
  return "<w:sdt><w:sdtPr><w:id w:val=\"" + std::to_string(std::hash<std::string>{}(tag) % 100000) +
         "\"/><w:tag w:val=\"" + tag + "\"/></w:sdtPr><w:sdtContent>" + para(text) + "</w:sdtContent></w:sdt>";
}

}  // namespace qv::test
