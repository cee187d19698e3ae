/*
 * Loads a spreadsheet package into memory, hands out its rows, changes cells and writes the
 * package back. Both constructors put part bytes into contents_ and end in load(), which reads the
 * shared strings and maps sheet names to part paths. parsed() builds a sheet's tree on first use
 * and drops its bytes; each_row() reads that tree and set_cell() edits it. save() turns the trees
 * back into text and passes the remaining parts on as they were. A workbook opened with ReadOnly
 * fetches its sheets through a reader on demand and refuses to be saved.
 */
#include "xlsx_io/xlsx_io.h"

#include "opc/package.h"
#include "opc/xml.h"
#include "util/text.h"
#include "util/zip.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <optional>

namespace qv::xlsx_io {

namespace {

constexpr const char* WORKBOOK = "xl/workbook.xml";
constexpr const char* SHARED_STRINGS = "xl/sharedStrings.xml";
constexpr const char* WORKBOOK_RELS = "xl/_rels/workbook.xml.rels";

// Damaged and Changed both come out as Damaged.
WorkbookErrorKind kind_of(zip::ZipErrorKind k) {
  switch (k) {
    case zip::ZipErrorKind::NotZip: return WorkbookErrorKind::NotZip;
    case zip::ZipErrorKind::Io: return WorkbookErrorKind::Io;
    case zip::ZipErrorKind::TooLarge: return WorkbookErrorKind::TooLarge;
    default: return WorkbookErrorKind::Damaged;
  }
}

WorkbookError part_error(const std::string& name, const xml::XmlError& e) {
  return WorkbookError(e.kind() != xml::XmlErrorKind::Parse ? WorkbookErrorKind::TooLarge : WorkbookErrorKind::Xml,
                       name + ": " + e.what());
}

void parse_part(pugi::xml_document& doc, const std::string& name, std::string_view bytes) {
  try {
    xml::parse(doc, bytes);
  } catch (const xml::XmlError& e) {
    throw part_error(name, e);
  }
}

// The whole text must be one number once outer blanks are gone: " 12\n" gives 12, while "12a",
// "+5", an empty string and a value too big for long long give nullopt.
std::optional<long long> parse_int(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Character data directly inside an element.
std::string own_text(pugi::xml_node e) {
  std::string out;
  for (auto c : e.children())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  return out;
}

// Every "t" below `e` in document order. Phonetic guides (rPh) hold a reading of the
// text, not more text, so they are left out.
void run_text(pugi::xml_node e, std::string& out) {
  for (auto c : e.children()) {
    if (c.type() != pugi::node_element) continue;
    if (std::strcmp(c.name(), "x:t") == 0) out += own_text(c);
    else if (std::strcmp(c.name(), "x:rPh") != 0) run_text(c, out);
  }
}

std::string run_text(pugi::xml_node e) {
  std::string out;
  run_text(e, out);
  return out;
}

// The last row of the grid spreadsheet programs open.
constexpr long long kMaxRow = 1048576;

// Rows and cells may leave out "r"; they then follow the previous one. A number past the
// grid counts as left out, so counting on from it cannot overflow.
long long row_number(pugi::xml_node row, long long prev) {
  auto r = parse_int(row.attribute("r").value());
  return r && *r >= 1 && *r <= kMaxRow ? *r : prev + 1;
}

// Only the letters of the reference count: "C7" gives 2. Without usable letters the cell follows
// prev, which callers start at -1 so that a first such cell lands in column 0.
long cell_column(pugi::xml_node c, long prev) {
  long idx = col_to_idx(c.attribute("r").value());
  return idx >= 0 ? idx : prev + 1;
}

std::string_view local_of(std::string_view qname) {
  size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// [start, end] of the first start tag whose local name is `local`; npos when none.
std::pair<size_t, size_t> find_start_tag(std::string_view text, std::string_view local) {
  size_t pos = 0;
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    size_t p = pos + 1, q = p;
    while (q < text.size() && !std::strchr(" \t\r\n/>", text[q])) ++q;
    if (q >= text.size()) break;
    std::string_view name = text.substr(p, q - p);
    // Skips the XML declaration, comments and closing tags.
    if (!name.empty() && name[0] != '?' && name[0] != '!' && name[0] != '/') {
      size_t colon = name.find(':');
      if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) == local) {
        size_t close = text.find('>', q);
        if (close == std::string_view::npos) break;
        return {pos, close};
      }
    }
    pos = p;
  }
  return {std::string_view::npos, std::string_view::npos};
}

}  // namespace

// Letters are digits 1 to 26 with no zero, so "AB12" gives 1 * 26 + 2 = 28, less one: 27. Reading
// stops at the first non-letter; no letters at all gives -1.
long col_to_idx(std::string_view ref) {
  long long n = 0;
  size_t i = 0;
  for (; i < ref.size(); ++i) {
    char c = ref[i];
    int d;
    if (c >= 'A' && c <= 'Z') d = c - 'A' + 1;
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 1;
    else break;
    n = n * 26 + d;
    // Checked after every letter, so n cannot overflow however long the reference is, and the
    // result fits a 32-bit long.
    if (n > (1LL << 30)) return -1;
  }
  return i == 0 ? -1 : static_cast<long>(n - 1);
}

// The inverse of col_to_idx. For 27, n is 28: the remainder 1 gives 'B' and n becomes 1, then 0
// gives 'A', and the reversed result is "AB".
std::string idx_to_col(long idx) {
  if (idx < 0) return "";
  std::string out;
  long long n = static_cast<long long>(idx) + 1;
  while (n > 0) {
    long long rem = (n - 1) % 26;
    out.push_back(static_cast<char>('A' + rem));
    n = (n - 1) / 26;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// Loads every entry. names_ keeps the archive's order, which save() writes back; read_all refuses
// duplicate names, so each name owns one item in contents_.
Workbook::Workbook(const std::string& p) : path_(p) {
  std::vector<zip::Entry> entries;
  try {
    entries = zip::read_all(p);
  } catch (const zip::ZipError& e) {
    throw WorkbookError(kind_of(e.kind()), e.what());
  }
  for (auto& e : entries) {
    names_.push_back(e.name);
    contents_[e.name] = std::move(e.data);
  }
  load();
}

// Reads just the parts load() needs. One that is absent stays out of contents_, and load() decides
// whether that matters.
Workbook::Workbook(const std::string& p, ReadOnly) : path_(p) {
  try {
    reader_ = std::make_unique<zip::Reader>(p);
    names_ = reader_->names();
    for (const char* member : {WORKBOOK, WORKBOOK_RELS, SHARED_STRINGS})
      if (auto bytes = reader_->read(member, xml::kMaxPartBytes)) contents_[member] = std::move(*bytes);
  } catch (const zip::ZipError& e) {
    throw WorkbookError(kind_of(e.kind()), e.what());
  }
  load();
}

Workbook::~Workbook() = default;

// Empty for an unknown sheet, and also for a listed sheet whose relationship has no target.
std::string Workbook::sheet_path(const std::string& sheet) const {
  auto it = sheet_paths_.find(sheet);
  return it == sheet_paths_.end() ? "" : it->second;
}

void Workbook::load() {
  auto wb = contents_.find(WORKBOOK);
  if (wb == contents_.end())
    throw WorkbookError(WorkbookErrorKind::MissingWorkbook, "not a spreadsheet (missing xl/workbook.xml)");

  // Shared strings are optional. Cells refer to them by position, so an item without text must
  // still take its place in shared_.
  if (auto it = contents_.find(SHARED_STRINGS); it != contents_.end()) {
    pugi::xml_document sd;
    parse_part(sd, SHARED_STRINGS, it->second);
    auto items = sd.document_element().children("x:si");
    shared_.reserve(static_cast<size_t>(std::distance(items.begin(), items.end())));
    for (auto si : items) shared_.push_back(run_text(si));
  }

  pugi::xml_document wd;
  parse_part(wd, WORKBOOK, wb->second);
  std::map<std::string, std::string> targets;
  if (auto it = contents_.find(WORKBOOK_RELS); it != contents_.end()) {
    try {
      targets = opc::relationship_targets(it->second);
    } catch (const xml::XmlError& e) {
      throw part_error(WORKBOOK_RELS, e);
    }
  }
  for (auto s : wd.document_element().child("x:sheets").children("x:sheet")) {
    std::string target;
    if (auto t = targets.find(s.attribute("r:id").value()); t != targets.end()) target = t->second;
    // Brings targets to the form of archive names: "/xl/worksheets/sheet1.xml" and
    // "worksheets/sheet1.xml" both become "xl/worksheets/sheet1.xml".
    if (!target.empty() && target[0] == '/') target.erase(0, target.find_first_not_of('/'));
    else if (!target.empty() && target.rfind("xl/", 0) != 0) target = "xl/" + target;
    std::string name = s.attribute("name").value();
    sheets_.push_back(name);
    // When two sheets share a name, sheets_ lists both but the first one's path is kept.
    sheet_paths_.emplace(name, target);
  }
}

// Trees are kept by part path, so two sheets that point at one part share a tree and its edits.
// Returns null for an unknown sheet or an absent part, and throws WorkbookError when the part
// cannot be read or parsed.
Workbook::Parsed* Workbook::parsed(const std::string& sheet) {
  auto sp = sheet_paths_.find(sheet);
  if (sp == sheet_paths_.end()) return nullptr;
  const std::string& member = sp->second;
  if (auto it = parsed_.find(member); it != parsed_.end()) return it->second.get();
  auto c = contents_.find(member);
  if (c == contents_.end() && reader_) {
    std::optional<std::string> bytes;
    try {
      bytes = reader_->read(member, xml::kMaxPartBytes);
    } catch (const zip::ZipError& e) {
      throw WorkbookError(kind_of(e.kind()), e.what());
    }
    if (bytes) c = contents_.emplace(member, std::move(*bytes)).first;
  }
  if (c == contents_.end()) return nullptr;
  auto p = std::make_unique<Parsed>();
  parse_part(p->doc, member, c->second);
  // Saving needs only the part's declarations and its root start tag from the text; the
  // tree replaces the bytes.
  for (const auto& [prefix, decl] : xml::prefixed_declarations(c->second)) p->decls += " " + decl;
  auto [begin, end] = find_start_tag(c->second, local_of(p->doc.document_element().name()));
  if (begin != std::string::npos) p->root_tag = c->second.substr(begin, end - begin);
  // From here on the part lives in parsed_ alone. If parsing threw above, the bytes are still in
  // contents_ and a save writes them unchanged.
  contents_.erase(c);
  parse_order_.push_back(member);
  return (parsed_[member] = std::move(p)).get();
}

std::vector<Row> Workbook::rows(const std::string& sheet) {
  std::vector<Row> out;
  each_row(sheet, [&](const Row& r) {
    out.push_back(r);
    return false;
  });
  return out;
}

// Visits rows in document order until visit returns true. A row without any text is visited too,
// with no cells.
void Workbook::each_row(const std::string& sheet, const std::function<bool(const Row&)>& visit) {
  Parsed* p = parsed(sheet);
  if (!p) return;
  auto cell_value = [&](pugi::xml_node c) -> std::string {
    std::string_view t = c.attribute("t").value();
    if (t == "s") {
      auto v = c.child("x:v");
      if (!v) return "";
      auto i = parse_int(own_text(v));
      // An index that is not a number, or lies outside the table, reads as an empty cell.
      if (!i || *i < 0 || static_cast<unsigned long long>(*i) >= shared_.size()) return "";
      return shared_[static_cast<size_t>(*i)];
    }
    if (t == "inlineStr") {
      auto is = c.child("x:is");
      return is ? run_text(is) : "";
    }
    // Numbers, booleans and formula results come back as the raw text of x:v. A missing x:v is a
    // null node without children, hence an empty string.
    return own_text(c.child("x:v"));
  };
  long long prev_row = 0;
  for (auto row : p->doc.document_element().child("x:sheetData").children("x:row")) {
    Row r;
    r.num = prev_row = row_number(row, prev_row);
    long prev_col = -1;
    for (auto c : row.children("x:c")) {
      prev_col = cell_column(c, prev_col);
      std::string v = text::trim(cell_value(c));
      // Blank cells are left out, but prev_col has already moved on, so the cells after them keep
      // their columns.
      if (!v.empty()) r.cells[prev_col] = std::move(v);
    }
    if (visit(r)) return;
  }
}

// Stores the value as an inline string, which leaves the shared table alone. Does nothing for an
// unknown sheet, a row below 1, a negative column or a sheet without x:sheetData.
void Workbook::set_cell(const std::string& sheet, long long row_num, long col_idx, const std::string& value) {
  Parsed* p = parsed(sheet);
  if (!p || row_num < 1 || col_idx < 0) return;
  pugi::xml_node data = p->doc.document_element().child("x:sheetData");
  if (!data) return;

  // Built once per sheet, so repeated edits need not walk all rows. Numbers come from row_number
  // as in each_row(), so both agree on rows without "r"; of two rows with the same number the
  // first is indexed.
  if (!p->indexed) {
    long long prev_row = 0;
    for (auto r : data.children("x:row")) p->row_index.emplace(prev_row = row_number(r, prev_row), r);
    p->indexed = true;
  }
  pugi::xml_node row;
  // With rows 1, 3 and 7, asking for 5 finds 7, and the new row goes in before it.
  auto at = p->row_index.lower_bound(row_num);
  if (at != p->row_index.end() && at->first == row_num) {
    row = at->second;
  } else {
    // before the row with the next number, or at the end
    row = at != p->row_index.end() ? data.insert_child_before("x:row", at->second) : data.append_child("x:row");
    row.append_attribute("r") = std::to_string(row_num).c_str();
    // Keeps the index in step with the tree; otherwise the next cell set in this row would create
    // a second row with the same number.
    p->row_index.emplace_hint(at, row_num, row);
  }

  pugi::xml_node cell, cell_after;
  long prev_col = -1;
  for (auto c : row.children("x:c")) {
    prev_col = cell_column(c, prev_col);
    if (prev_col == col_idx) {
      cell = c;
      break;
    }
    // Remembers the first cell further right but keeps looking, since the wanted cell may come
    // later out of order. With cells A1 and D1, a new C1 goes before D1.
    if (prev_col > col_idx && !cell_after) cell_after = c;
  }
  if (!cell) {
    cell = cell_after ? row.insert_child_before("x:c", cell_after) : row.append_child("x:c");
    cell.append_attribute("r") = (idx_to_col(col_idx) + std::to_string(row_num)).c_str();
  }

  while (cell.first_child()) cell.remove_child(cell.first_child());
  // The old value, formula and type must all go, or they would contradict the inline string. Other
  // attributes, such as the style, stay.
  cell.remove_attribute("t");
  // An empty value leaves the emptied cell element in place.
  if (value.empty()) return;
  cell.append_attribute("t") = "inlineStr";
  auto t = cell.append_child("x:is").append_child("x:t");
  // Without this, programs may drop spaces at either end of the text.
  t.append_attribute("xml:space") = "preserve";
  t.append_child(pugi::node_pcdata).set_value(value.c_str());
}

std::string Workbook::serialize_sheet(const Parsed& p) const {
  // The file's own prefixes, with the spreadsheet namespace as the default one.
  xml::register_all_namespaces(p.decls);
  xml::register_namespace("", xml::NS_SML);
  pugi::xml_node root = p.doc.document_element();
  std::string s = xml::serialize(root);

  // Compared by local name because the prefix in the written text can differ from the one in the
  // tree.
  auto [new_begin, new_end] = find_start_tag(s, local_of(root.name()));
  if (!p.root_tag.empty() && new_begin != std::string::npos) {
    // Declarations that only attribute values name (mc:Ignorable) must survive.
    std::string_view new_tag(s.data() + new_begin, new_end - new_begin);
    std::vector<std::string> have;
    for (auto& [prefix, decl] : xml::prefixed_declarations(new_tag)) have.push_back(prefix);
    std::string extra;
    for (auto& [prefix, decl] : xml::prefixed_declarations(p.root_tag)) {
      if (std::find(have.begin(), have.end(), prefix) != have.end()) continue;
      extra += " " + decl;
      // Recorded at once so that no prefix is added twice; a repeated attribute would make the XML
      // malformed.
      have.push_back(prefix);
    }
    // new_end is the position of ">". For a root written as "<worksheet/>" or "<worksheet />" the
    // insertion point moves back before the slash, and the space if there is one, so the tag stays
    // self-closing.
    size_t at = new_end;
    if (at >= new_begin + 2 && s.compare(at - 2, 2, " /") == 0) at -= 2;
    else if (at >= new_begin + 1 && s[at - 1] == '/') at -= 1;
    s.insert(at, extra);
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" + s;
}

void Workbook::save(const std::string& out_path) {
  // names_ lists every entry here while contents_ holds just the parts fetched so far, so the
  // others would be written empty.
  if (reader_) throw std::logic_error("a workbook opened for reading only cannot be saved");
  std::map<std::string, std::string> fresh;
  // Done before any bytes are lent, so a failure here leaves contents_ untouched. Sheets that were
  // merely read are in parse_order_ as well and are also written from their trees.
  for (const auto& member : parse_order_) fresh[member] = serialize_sheet(*parsed_.at(member));

  // Entries borrow the members' bytes for the write and give them back afterwards.
  std::vector<zip::Entry> entries(names_.size());
  std::vector<std::string*> lent(names_.size(), nullptr);
  for (size_t i = 0; i < names_.size(); ++i) {
    entries[i].name = names_[i];
    if (auto f = fresh.find(names_[i]); f != fresh.end()) {
      entries[i].data.swap(f->second);
    } else if (auto c = contents_.find(names_[i]); c != contents_.end()) {
      // Swapping avoids a second copy of each part, but contents_ is hollow until restore() runs.
      // Text from fresh is temporary and needs no return.
      entries[i].data.swap(c->second);
      lent[i] = &c->second;
    }
  }
  auto restore = [&] {
    for (size_t i = 0; i < entries.size(); ++i)
      if (lent[i]) lent[i]->swap(entries[i].data);
  };
  std::vector<const zip::Entry*> order;
  for (const auto& e : entries) order.push_back(&e);
  try {
    opc::write_package(out_path, order);
  } catch (...) {
    // A failed write must also give the bytes back, or later reads and saves would find empty
    // parts.
    restore();
    throw;
  }
  restore();
}

}  // namespace qv::xlsx_io
