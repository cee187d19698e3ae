#include "referees/referees.h"

#include "convert/detect.h"
#include "convert/errors.h"
#include "convert/verify.h"
#include "mapping/mapping.h"
#include "util/text.h"

#include <algorithm>
#include <set>

namespace qv::referees {

const std::vector<std::string> ALL_FIELDS = {
    "title",    "first_name", "surname", "job_title", "company",          "industry",    "address1",
    "address2", "town",       "postcode", "country",  "email",            "phone",       "referring_lawyer",
    "client_type", "work_highlight", "also_referee_for",
};

const std::vector<std::string> SHARED = {"title",   "first_name", "surname", "job_title",
                                         "company", "industry",   "country", "email"};

const std::vector<std::string> CHAMBERS_ONLY = {"address1",         "address2",    "town",
                                                "postcode",         "phone",       "referring_lawyer",
                                                "client_type",      "work_highlight", "also_referee_for"};

namespace {

// Checked in order: "Job Title" must become job_title before "title" can claim it.
const std::vector<std::pair<std::vector<const char*>, const char*>> HEADER_RULES = {
    {{"first name"}, "first_name"},
    {{"surname"}, "surname"},
    {{"job title"}, "job_title"},
    {{"company name"}, "company"},
    {{"industry", "sector"}, "industry"},
    {{"address line 1"}, "address1"},
    {{"address line 2"}, "address2"},
    {{"town"}, "town"},
    {{"postcode", "zip"}, "postcode"},
    {{"country", "location"}, "country"},
    {{"email"}, "email"},
    {{"telephone", "phone"}, "phone"},
    {{"referring lawyer"}, "referring_lawyer"},
    {{"client or non", "client/non"}, "client_type"},
    {{"work highlight"}, "work_highlight"},
    {{"also referee for", "additional practice"}, "also_referee_for"},
    {{"title"}, "title"},
};

const std::map<std::string, std::string> DROPPED_LABEL = {
    {"address1", "address"},
    {"address2", "address"},
    {"town", "town"},
    {"postcode", "postcode"},
    {"phone", "telephone"},
    {"referring_lawyer", "referring lawyer(s)"},
    {"client_type", "client/non-client"},
    {"work_highlight", "work-highlight flag"},
    {"also_referee_for", "also-referee-for"},
};

// Names for fields a target sheet has no column for.
const std::map<std::string, std::string> FIELD_LABEL = {
    {"title", "title"},         {"first_name", "first name"}, {"surname", "surname"},
    {"job_title", "job title"}, {"company", "company name"},  {"industry", "industry/sector"},
    {"country", "country"},     {"email", "email"},
};

const std::vector<std::string> CHAMBERS_MARKERS = {"phone", "address1", "client_type", "work_highlight",
                                                   "referring_lawyer"};

const char* const MSG_NOT_XLSX =
    "Referee spreadsheets convert to other referee spreadsheets — both files must be .xlsx (one Chambers, one "
    "Legal 500).";
const char* const MSG_OPEN = "Could not open the spreadsheet (is it a valid .xlsx file?).";
const char* const MSG_SOURCE =
    "The SOURCE .xlsx is not a recognised referee spreadsheet (no 'Referee … Surname' header found).";
const char* const MSG_TARGET = "The TARGET .xlsx is not a recognised referee spreadsheet.";
const char* const MSG_NO_REFEREES = "WARNING: no referees found in the source spreadsheet.";
const char* const MSG_EXTRA_COLUMNS =
    "Chambers referees have extra columns (address, telephone, referring lawyer, client/non-client, "
    "work-highlight, also-referee-for) — left blank.";
const char* const MSG_L500_STEPS =
    "Fill the Legal 500 firm name / region / practice area (Steps 1–3 at the top) and the practice-area "
    "drop-downs manually.";

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// A template of another year may lack a column the source fills; say so rather than
// lose the values quietly.
void add_unplaced(std::vector<std::string>& warnings, const std::vector<std::string>& labels) {
  if (labels.empty()) return;
  warnings.push_back("The target spreadsheet has no column for these referee fields, so they were not transferred: " +
                     text::join(labels, ", ") + ".");
}

// A workbook and its referee format, or the user's sentence for why not.
struct Opened {
  std::unique_ptr<xlsx_io::Workbook> wb;
  std::optional<std::string> format;
};

// A source is only read: its sheets come from the file as they are needed.
Opened open_sheet(const std::string& path, const char* which) {
  // A part that does not parse shows up only when a sheet is first read.
  try {
    Opened o;
    if (std::string_view(which) == "SOURCE")
      o.wb = std::make_unique<xlsx_io::Workbook>(path, xlsx_io::Workbook::ReadOnly{});
    else
      o.wb = std::make_unique<xlsx_io::Workbook>(path);
    o.format = referee_format(*o.wb);
    return o;
  } catch (const xlsx_io::WorkbookError& e) {
    if (e.kind() == xlsx_io::WorkbookErrorKind::TooLarge) throw convert::ConvertError(convert::too_large_message(which));
    throw convert::ConvertError(MSG_OPEN);
  }
}

// Labels of fields with values that the target's header has no column for, leaving out
// those the dropped-fields line already names.
std::vector<std::string> unplaced_fields(const std::vector<Referee>& referees, const Header& target,
                                         const std::vector<std::string>& already) {
  std::vector<std::string> out;
  for (const auto& field : ALL_FIELDS) {
    bool has_column = std::any_of(target.columns.begin(), target.columns.end(),
                                  [&](const auto& c) { return c.second == field; });
    bool used = std::any_of(referees.begin(), referees.end(), [&](const Referee& r) { return r.count(field) > 0; });
    if (has_column || !used) continue;
    auto l = FIELD_LABEL.find(field);
    const std::string& label = l != FIELD_LABEL.end() ? l->second : DROPPED_LABEL.at(field);
    if (!contains(already, label) && !contains(out, label)) out.push_back(label);
  }
  return out;
}

}  // namespace

std::optional<std::string> field_for_header(std::string_view header) {
  std::string h = text::lower(text::trim(header));
  if (h.empty()) return std::nullopt;
  for (const auto& [phrases, field] : HEADER_RULES)
    for (const char* p : phrases)
      if (h.find(p) != std::string::npos) return field;
  return std::nullopt;
}

// Both searches visit rows one at a time and stop at their match: a sheet of millions
// of rows is judged without a copy of them.
std::optional<std::string> data_sheet(xlsx_io::Workbook& wb) {
  for (const auto& sheet : wb.sheets) {
    bool found = false;
    wb.each_row(sheet, [&](const xlsx_io::Row& row) {
      for (const auto& [col, value] : row.cells)
        if (field_for_header(value) == "surname") return found = true;
      return false;
    });
    if (found) return sheet;
  }
  if (wb.sheets.empty()) return std::nullopt;
  return wb.sheets.front();
}

std::optional<Header> find_header(xlsx_io::Workbook& wb) {
  auto sheet = data_sheet(wb);
  if (!sheet) return std::nullopt;
  std::optional<Header> out;
  wb.each_row(*sheet, [&](const xlsx_io::Row& row) {
    Header h{*sheet, row.num, {}};
    for (const auto& [col, value] : row.cells)
      if (auto f = field_for_header(value)) h.columns.emplace_back(col, *f);
    auto has = [&](const char* f) {
      return std::any_of(h.columns.begin(), h.columns.end(), [&](const auto& c) { return c.second == f; });
    };
    if (has("first_name") && has("surname") && has("title")) out = std::move(h);
    return out.has_value();
  });
  return out;
}

std::optional<std::string> referee_format(xlsx_io::Workbook& wb) {
  auto h = find_header(wb);
  if (!h) return std::nullopt;
  for (const auto& [col, field] : h->columns)
    if (contains(CHAMBERS_MARKERS, field)) return "chambers_ref";
  return "legal500_ref";
}

std::vector<Referee> read(xlsx_io::Workbook& wb) {
  std::vector<Referee> out;
  auto h = find_header(wb);
  if (!h) return out;
  for (const auto& row : wb.rows(h->sheet)) {
    if (row.num <= h->row) continue;
    Referee r;
    for (const auto& [col, field] : h->columns)
      if (auto c = row.cells.find(col); c != row.cells.end()) r[field] = c->second;
    if (r.count("first_name") || r.count("surname") || r.count("company")) out.push_back(std::move(r));
  }
  return out;
}

namespace {

// Empties the table's cells in the rows the new referees take and in every row below
// that still names a referee, so no old referee survives beside or below the new ones.
// Rows that name nobody (notes under the table) keep what they hold.
void clear_old_rows(xlsx_io::Workbook& wb, const Header& h, size_t incoming) {
  for (const auto& row : wb.rows(h.sheet)) {
    if (row.num <= h.row) continue;
    bool taken = row.num <= h.row + static_cast<long long>(incoming);
    bool names_someone = false;
    for (const auto& [col, field] : h.columns)
      if (row.cells.count(col) && (field == "first_name" || field == "surname" || field == "company"))
        names_someone = true;
    if (!taken && !names_someone) continue;
    for (const auto& [col, field] : h.columns)
      if (row.cells.count(col)) wb.set_cell(h.sheet, row.num, col, "");
  }
}

}  // namespace

int write(xlsx_io::Workbook& wb, const std::vector<Referee>& referees) {
  auto h = find_header(wb);
  if (!h) return 0;
  clear_old_rows(wb, *h, referees.size());
  std::map<std::string, long> column;  // leftmost column of each field
  for (const auto& [col, field] : h->columns) column.emplace(field, col);
  long long row = h->row + 1;
  for (const auto& r : referees) {
    for (const auto& [field, value] : r)
      if (auto c = column.find(field); c != column.end() && !value.empty()) wb.set_cell(h->sheet, row, c->second, value);
    ++row;
  }
  return static_cast<int>(referees.size());
}

std::vector<std::string> dropped_fields(const std::vector<Referee>& referees, const std::string& target_fmt) {
  std::vector<std::string> out;
  if (target_fmt != "legal500_ref") return out;
  std::set<std::string> used;
  for (const auto& r : referees)
    for (const auto& [field, value] : r)
      if (!value.empty()) used.insert(field);
  for (const auto& field : CHAMBERS_ONLY) {
    if (!used.count(field)) continue;
    const std::string& label = DROPPED_LABEL.at(field);
    if (!contains(out, label)) out.push_back(label);
  }
  return out;
}

std::optional<std::string> referee_format_path(const std::string& path) {
  try {
    xlsx_io::Workbook wb(path, xlsx_io::Workbook::ReadOnly{});
    return referee_format(wb);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<size_t> count_referees_path(const std::string& path) {
  try {
    xlsx_io::Workbook wb(path);
    if (!referee_format(wb)) return std::nullopt;
    return read(wb).size();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::pair<std::string, std::vector<Referee>> read_path(const std::string& path) {
  if (!xlsx_io::is_xlsx(path)) throw convert::ConvertError(MSG_OPEN);
  Opened o = open_sheet(path, "SOURCE");
  if (!o.format) throw convert::ConvertError(MSG_SOURCE);
  return {*o.format, read(*o.wb)};
}

nlohmann::ordered_json to_json(const std::vector<Referee>& referees) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& r : referees) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& field : ALL_FIELDS)
      if (auto it = r.find(field); it != r.end()) j[field] = it->second;
    out.push_back(std::move(j));
  }
  return out;
}

convert::ReportRecord convert_referees(const std::string& source_path, const std::string& target_path,
                                       const std::string& output_path) {
  if (!xlsx_io::is_xlsx(source_path) || !xlsx_io::is_xlsx(target_path)) throw convert::ConvertError(MSG_NOT_XLSX);
  Opened src = open_sheet(source_path, "SOURCE");
  Opened tgt = open_sheet(target_path, "TARGET");
  if (!src.format) throw convert::ConvertError(MSG_SOURCE);
  if (!tgt.format) throw convert::ConvertError(MSG_TARGET);
  const std::string& sf = *src.format;
  const std::string& tf = *tgt.format;

  auto referees = read(*src.wb);
  auto target_header = find_header(*tgt.wb);
  size_t replaced = read(*tgt.wb).size();
  int n = write(*tgt.wb, referees);
  tgt.wb->save(output_path);

  convert::ReportRecord rec;
  rec.source_format = sf;
  rec.target_format = tf;
  rec.summary = {"Referees transferred: " + std::to_string(n)};
  if (replaced) rec.summary.push_back("Referees the target already listed, replaced: " + std::to_string(replaced));
  rec.output_path = output_path;
  if (sf == tf) {
    rec.direction = convert::FORMAT_LABEL.at(sf) + " → " + convert::FORMAT_LABEL.at(tf) + " (carry-forward / new year)";
    rec.warnings.push_back("CARRY-FORWARD: " + std::to_string(n) +
                           " referees copied from last year's spreadsheet into the new one (same format). Check that "
                           "contacts, dates and consents are up to date.");
    if (referees.empty()) rec.warnings.push_back(MSG_NO_REFEREES);
    add_unplaced(rec.warnings, unplaced_fields(referees, *target_header, {}));
    convert::add_verification(rec, convert::verify_referees(output_path, referees));
    return rec;
  }
  rec.direction = mapping::DIRECTION_LABEL.at(sf + "->" + tf);
  if (referees.empty()) rec.warnings.push_back(MSG_NO_REFEREES);
  auto dropped = dropped_fields(referees, tf);
  if (!dropped.empty())
    rec.warnings.push_back("Legal 500 referees have fewer columns — these Chambers fields were not transferred: " +
                           text::join(dropped, ", ") + ".");
  if (tf == "chambers_ref") rec.warnings.push_back(MSG_EXTRA_COLUMNS);
  if (tf == "legal500_ref") rec.warnings.push_back(MSG_L500_STEPS);
  add_unplaced(rec.warnings, unplaced_fields(referees, *target_header, dropped));
  convert::add_verification(rec, convert::verify_referees(output_path, referees));
  return rec;
}

}  // namespace qv::referees
