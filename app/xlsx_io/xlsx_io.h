// Spreadsheet packages (.xlsx): just enough to read cell text, write text cells into
// a template and save it with everything else left as it was.
#pragma once

#include <pugixml.hpp>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::zip {
class Reader;
}

namespace qv::xlsx_io {

// A ZIP archive with an entry "xl/workbook.xml". Never throws.
bool is_xlsx(const std::string& path);

// Zero-based column of the leading letters of a reference ("B7" -> 1, "aa1" -> 26);
// -1 when there are no letters or the column is absurdly large.
long col_to_idx(std::string_view ref);
// Inverse of col_to_idx (0 -> "A", 702 -> "AAA"); "" for a negative index.
std::string idx_to_col(long idx);

enum class WorkbookErrorKind { NotZip, Damaged, MissingWorkbook, Xml, Io, TooLarge };

// Failure to open a workbook or to parse one of its parts. Saving raises
// opc::SaveError, as a Word package does.
class WorkbookError : public std::runtime_error {
 public:
  WorkbookError(WorkbookErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  WorkbookErrorKind kind() const { return kind_; }

 private:
  WorkbookErrorKind kind_;
};

// One row of a sheet: its 1-based number and the trimmed non-blank cell texts by column.
struct Row {
  long long num = 0;
  std::map<long, std::string> cells;
};

class Workbook {
 public:
  // Reads the whole package, the shared strings and the sheet list. Throws WorkbookError.
  explicit Workbook(const std::string& path);
  // Reads only the workbook, its relationships and the shared strings; a sheet is read
  // from the file (held open) when first used. Enough to judge or read a sheet without
  // inflating the rest. Such a Workbook must not be saved.
  struct ReadOnly {};
  Workbook(const std::string& path, ReadOnly);
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // Every row element of the named sheet, in sheet order (an unknown sheet has none).
  std::vector<Row> rows(const std::string& sheet);
  // The same rows one at a time, until `visit` returns true; nothing is kept.
  void each_row(const std::string& sheet, const std::function<bool(const Row&)>& visit);
  // Writes `value` as an inline string, creating the row and cell in order when missing;
  // the cell's style stays. An empty value leaves the cell empty.
  void set_cell(const std::string& sheet, long long row_num, long col_idx, const std::string& value);
  // Writes the package to `out_path` through a temporary file and one rename; sheets that were used are
  // re-serialised, every other member travels byte for byte. Throws opc::SaveError.
  void save(const std::string& out_path);

  const std::string& path() const { return path_; }
  // Sheet names in workbook order.
  const std::vector<std::string>& sheets() const { return sheets_; }
  // The member that holds a sheet; "" for an unknown sheet.
  std::string sheet_path(const std::string& sheet) const;
  // The shared-string table.
  const std::vector<std::string>& shared_strings() const { return shared_; }

 private:
  std::string path_;
  std::vector<std::string> names_;                  // archive order
  std::map<std::string, std::string> contents_;     // member name -> bytes
  std::vector<std::string> shared_;                 // shared-string table
  std::vector<std::string> sheets_;                 // workbook order
  std::map<std::string, std::string> sheet_paths_;  // sheet name -> member name

  struct Parsed {
    pugi::xml_document doc;
    std::string decls;     // every prefixed declaration of the part as read
    std::string root_tag;  // its root start tag as read
    // Rows by number, built by the first write and kept by later ones, so that writing
    // a sheet row by row costs no scan of the rows above.
    std::map<long long, pugi::xml_node> row_index;
    bool indexed = false;
  };
  // The parsed sheet, parsed on first use; null when the sheet or its member is missing.
  Parsed* parsed(const std::string& sheet);
  std::string serialize_sheet(const Parsed& p) const;

  void load();

  std::map<std::string, std::unique_ptr<Parsed>> parsed_;  // member name -> tree
  std::vector<std::string> parse_order_;
  std::unique_ptr<zip::Reader> reader_;  // ReadOnly: the file as opened
};

}  // namespace qv::xlsx_io
