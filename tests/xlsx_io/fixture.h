// Small .xlsx packages built in code for the spreadsheet and referee tests.
#pragma once

#include "support/support.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// Attributes for the worksheet start tag, which worksheet_xml opens and closes around them. Every
// prefix listed in mc:Ignorable must be declared, so x14ac and xr have to stay as long as the list
// names them, even for sheets that use neither.
inline constexpr const char* kSheetNs =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
    "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\" mc:Ignorable=\"x14ac xr\"";

// One sheet for make_xlsx. The body goes into the XML unescaped, so a test can pass malformed
// markup on purpose, while the name is escaped.
struct XlsxSheet {
  std::string name;
  std::string body;  // children of <worksheet>, e.g. "<sheetData>...</sheetData>"
  std::string target = "";  // relationship target; "" = "worksheets/sheetN.xml"
};

// A row of inline-string cells from column A; empty texts leave no cell.
inline std::string text_row(long r, const std::vector<std::string>& cells) {
  std::string out = "<row r=\"" + std::to_string(r) + "\">";
  for (size_t i = 0; i < cells.size(); ++i) {
    // The column comes from i, not from the cells written so far, so {"a", "", "c"} gives A and C
    // with B absent.
    if (cells[i].empty()) continue;
    std::string col;
    // Base 26 without a zero digit, last letter first, hence the n - 1. For i = 27, n = 28 gives
    // B, then n = 1 gives A, so the column is AB.
    for (size_t n = i + 1; n; n = (n - 1) / 26) col.insert(col.begin(), char('A' + (n - 1) % 26));
    out += "<c r=\"" + col + std::to_string(r) + "\" t=\"inlineStr\"><is><t>" + test::xml_escape(cells[i]) + "</t></is></c>";
  }
  return out + "</row>";
}

// Rows are joined as given, so the caller keeps them in ascending order; an empty list still
// yields the sheetData element.
inline std::string sheet_data(const std::vector<std::string>& rows) {
  std::string out = "<sheetData>";
  for (const auto& r : rows) out += r;
  return out + "</sheetData>";
}

inline std::string worksheet_xml(const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet ") + kSheetNs + ">" +
         body + "</worksheet>";
}

// A workbook with the given sheets, an optional shared-string table (each entry the
// inner XML of one <si>) and a minimal style sheet with two cell formats.
inline std::string make_xlsx(const std::string& dir, const std::string& file, const std::vector<XlsxSheet>& sheets,
                             const std::vector<std::string>& shared_si = {}) {
  const std::string sml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  // Left open here because the loop adds one Override per sheet; without it a sheet would fall
  // under the plain application/xml default.
  std::string types =
      decl +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  std::string sheet_list, rels;
  std::vector<std::pair<std::string, std::string>> sheet_parts;
  for (size_t i = 0; i < sheets.size(); ++i) {
    std::string n = std::to_string(i + 1);
    std::string target = sheets[i].target.empty() ? "worksheets/sheet" + n + ".xml" : sheets[i].target;
    // Relationship targets are relative to xl/, where the workbook part lies, unless they begin
    // with a slash. Archive names carry no leading slash, so /xl/worksheets/other.xml is stored as
    // xl/worksheets/other.xml, and worksheets/sheet1.xml as xl/worksheets/sheet1.xml.
    std::string member = target[0] == '/' ? target.substr(1) : "xl/" + target;
    // The r:id here and the Id in the relationship below must match, as that pair is what leads
    // from a sheet name to its part.
    sheet_list += "<sheet name=\"" + test::xml_escape(sheets[i].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"" +
            target + "\"/>";
    types += "<Override PartName=\"/" + member +
             "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    sheet_parts.emplace_back(member, worksheet_xml(sheets[i].body));
  }
  rels += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "styles\" Target=\"styles.xml\"/>";
  // An empty table leaves out the relationship, the Override and the part together; declaring one
  // without the others would make the package inconsistent.
  if (!shared_si.empty()) {
    rels += "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    types += "<Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  }
  types += "</Types>";
  std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml", types},
      {"_rels/.rels",
       decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       decl + "<workbook xmlns=\"" + sml +
           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" + sheet_list +
           "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
           "</Relationships>"},
  };
  for (auto& p : sheet_parts) entries.push_back(std::move(p));
  // A cell's s attribute indexes cellXfs from 0: entry 0 is the general format, and s="1" selects
  // the text format, numFmtId 49.
  entries.emplace_back("xl/styles.xml",
                       decl + "<styleSheet xmlns=\"" + sml +
                           "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                           "</cellStyleXfs><cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                           "borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
                           "xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs><cellStyles count=\"1\">"
                           "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>");
  if (!shared_si.empty()) {
    std::string sst = decl + "<sst xmlns=\"" + sml + "\">";
    // Entries go in unescaped, so plain text with & or < must be escaped by the caller. The
    // position in the vector is the index that a t="s" cell refers to.
    for (const auto& si : shared_si) sst += "<si>" + si + "</si>";
    entries.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
  }
  std::string path = dir + "/" + file;
  write_zip(path, entries);
  return path;
}

// Runs a Python script with Debian's python3 (where python3-openpyxl lives); true when
// it exits 0. `out` receives its standard output and error.
inline bool run_python(const std::string& code, std::string& out) {
  std::string script = temp_dir() + "/check.py";
  FILE* f = std::fopen(script.c_str(), "w");
  if (!f) return false;
  std::fputs(code.c_str(), f);
  std::fclose(f);
  // popen reads standard output alone, so 2>&1 is what brings a Python traceback into out.
  std::string cmd = "/usr/bin/python3 -W ignore '" + script + "' 2>&1";
  out.clear();
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  // pclose gives a wait status, which is 0 for a normal exit with code 0; a signal or a pclose
  // error also counts as failure.
  return pclose(p) == 0;
}

}  // namespace qv::test
