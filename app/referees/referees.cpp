/*
 * Reads, writes and describes tables of referees in workbooks, finding columns by their header
 * text and not by position. find_header picks the sheet and header row and maps its columns to
 * internal field names; referee_format, read and write all start from that result and treat a
 * missing header as "no table here". A referee is then a map from field name to cell text.
 * dropped_fields and unplaced_fields work on those maps to list, as readable labels, what a target
 * form has no room for. The constant tables are tied together by field name, so a new field has to
 * be added to several of them.
 */
#include "referees/referees.h"

#include "util/text.h"

#include <algorithm>
#include <set>

namespace qv::referees {

// The order here sets the key order in to_json and the label order in unplaced_fields. Each name
// needs an entry in FIELD_LABEL or DROPPED_LABEL, since unplaced_fields ends in DROPPED_LABEL.at,
// which throws for an unknown key.
const std::vector<std::string> ALL_FIELDS = {
    "title",    "first_name", "surname", "job_title", "company",          "industry",    "address1",
    "address2", "town",       "postcode", "country",  "email",            "phone",       "referring_lawyer",
    "client_type", "work_highlight", "also_referee_for",
};

const std::vector<std::string> SHARED = {"title",   "first_name", "surname", "job_title",
                                         "company", "industry",   "country", "email"};

// Together with SHARED this splits ALL_FIELDS into two groups with no overlap. Each name needs a
// DROPPED_LABEL entry, because dropped_fields looks it up with at.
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

// Labels need not be unique: both address lines map to "address", and the functions that build
// label lists add a label only once.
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

// One of these columns in the header row is enough for referee_format to answer "chambers_ref".
const std::vector<std::string> CHAMBERS_MARKERS = {"phone", "address1", "client_type", "work_highlight",
                                                   "referring_lawyer"};

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

// Matches a phrase anywhere in the trimmed, lower-cased header, so "Telephone number" gives phone.
// The first rule that matches wins, so a new rule whose phrase contains another rule's phrase must
// stand above it.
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
  for (const auto& sheet : wb.sheets()) {
    bool found = false;
    wb.each_row(sheet, [&](const xlsx_io::Row& row) {
      // The assignment is also the return value: true ends the row walk, and `found` tells the
      // outer loop that this sheet matched.
      for (const auto& [col, value] : row.cells)
        if (field_for_header(value) == "surname") return found = true;
      return false;
    });
    if (found) return sheet;
  }
  // Reached only when no sheet has a surname cell. find_header demands one, so it finds no header
  // on the fallback sheet either.
  if (wb.sheets().empty()) return std::nullopt;
  return wb.sheets().front();
}

// Searches only the sheet data_sheet chose and takes the first row holding first_name, surname and
// title together. "Job Title" does not count as title, because it maps to job_title. Cells that
// match no rule are left out of the columns.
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
  // Rows with no cell for first name, surname or company are skipped and do not end the table, so
  // referees below a gap or a note are still read.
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
    // With the header in row 4 and three incoming referees, rows 5 to 7 are taken and cleared
    // whatever they hold; row 9 is cleared only if it names someone. Columns the header does not
    // map are left alone in both cases.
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
  // Must come before the writing loop, or it would erase the new referees. It also lets that loop
  // skip empty values, as the old cell text is already gone.
  clear_old_rows(wb, *h, referees.size());
  std::map<std::string, long> column;  // leftmost column of each field
  // emplace keeps the first entry for a field, so a repeated header does not move the field to a
  // later column.
  for (const auto& [col, field] : h->columns) column.emplace(field, col);
  long long row = h->row + 1;
  for (const auto& r : referees) {
    for (const auto& [field, value] : r)
      if (auto c = column.find(field); c != column.end() && !value.empty()) wb.set_cell(h->sheet, row, c->second, value);
    // Advances even when a referee filled no cell, so the rows used match the count given to
    // clear_old_rows.
    ++row;
  }
  return static_cast<int>(referees.size());
}

// Only a "legal500_ref" target loses fields. Values in address1, address2 and town give "address",
// "town": the second address line adds nothing new.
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

// Labels in `already` are left out. Passing the result of dropped_fields there avoids naming a
// field twice, since both take such labels from DROPPED_LABEL.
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


// A workbook that fails to open or read gives nullopt, the same answer as one without a referee
// table.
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
    // read returns an empty list when there is no header, so this check is what separates nullopt
    // (no table) from 0 (a table with nobody in it).
    if (!referee_format(wb)) return std::nullopt;
    return read(wb).size();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

nlohmann::ordered_json to_json(const std::vector<Referee>& referees) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& r : referees) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // Walks ALL_FIELDS and not the referee's own map, so keys come out in that fixed order. Fields
    // a referee lacks get no key, and an empty list gives an empty array.
    for (const auto& field : ALL_FIELDS)
      if (auto it = r.find(field); it != r.end()) j[field] = it->second;
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace qv::referees
