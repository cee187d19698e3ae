/*
 * Carries referees from one workbook into another and reports the result. convert_referees checks
 * both paths, opens both workbooks, reads the source list, writes it into the target workbook in
 * memory and saves that under the output path, so the refusals here come before anything is saved.
 * The saved workbook is then read back and compared with the same list, and the findings go into
 * the report. read_referees shares the opening step, so a source is judged the same way in both.
 */
#include "convert/referee_sheets.h"

#include "convert/detect.h"
#include "convert/verify.h"
#include "mapping/mapping.h"
#include "util/text.h"

#include <memory>

namespace qv::convert {

namespace {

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
    // Compared as text, because == on two char pointers would compare addresses. The label also
    // names the file in the too-large message, so a source must be passed as exactly "SOURCE".
    if (std::string_view(which) == "SOURCE")
      o.wb = std::make_unique<xlsx_io::Workbook>(path, xlsx_io::Workbook::ReadOnly{});
    else
      o.wb = std::make_unique<xlsx_io::Workbook>(path);
    o.format = referees::referee_format(*o.wb);
    return o;
  } catch (const xlsx_io::WorkbookError& e) {
    // A workbook that is too large gets a sentence naming the file; the other kinds of
    // WorkbookError share one general message.
    if (e.kind() == xlsx_io::WorkbookErrorKind::TooLarge) throw ConvertError(too_large_message(which));
    throw ConvertError(MSG_OPEN);
  }
}

}  // namespace

std::pair<std::string, std::vector<referees::Referee>> read_referees(const std::string& path) {
  if (!xlsx_io::is_xlsx(path)) throw ConvertError(MSG_OPEN);
  Opened o = open_sheet(path, "SOURCE");
  if (!o.format) throw ConvertError(MSG_SOURCE);
  return {*o.format, referees::read(*o.wb)};
}

ReportRecord convert_referees(const std::string& source_path, const std::string& target_path,
                              const std::string& output_path) {
  if (!xlsx_io::is_xlsx(source_path) || !xlsx_io::is_xlsx(target_path)) throw ConvertError(MSG_NOT_XLSX);
  Opened src = open_sheet(source_path, "SOURCE");
  Opened tgt = open_sheet(target_path, "TARGET");
  // Formats are judged once both files are open, so an unreadable target is reported ahead of an
  // unrecognised source.
  if (!src.format) throw ConvertError(MSG_SOURCE);
  if (!tgt.format) throw ConvertError(MSG_TARGET);
  const std::string& sf = *src.format;
  const std::string& tf = *tgt.format;

  auto list = referees::read(*src.wb);
  auto target_header = referees::find_header(*tgt.wb);
  // Counted before the write, because afterwards the same workbook holds the new list and the
  // count would describe that instead.
  size_t replaced = referees::read(*tgt.wb).size();
  int n = referees::write(*tgt.wb, list);
  tgt.wb->save(output_path);

  ReportRecord rec;
  rec.source_format = sf;
  rec.target_format = tf;
  rec.summary = {"Referees transferred: " + std::to_string(n)};
  if (replaced) rec.summary.push_back("Referees the target already listed, replaced: " + std::to_string(replaced));
  rec.output_path = output_path;
  // Equal formats mean a carry-forward, which returns early. No field is lost to a change of
  // format, so unplaced_fields gets an empty list.
  if (sf == tf) {
    rec.direction = FORMAT_LABEL.at(sf) + " → " + FORMAT_LABEL.at(tf) + " (carry-forward / new year)";
    rec.warnings.push_back("CARRY-FORWARD: " + std::to_string(n) +
                           " referees copied from last year's spreadsheet into the new one (same format). Check that "
                           "contacts, dates and consents are up to date.");
    if (list.empty()) rec.warnings.push_back(MSG_NO_REFEREES);
    add_unplaced(rec.warnings, referees::unplaced_fields(list, *target_header, {}));
    add_verification(rec, verify_referees(output_path, list));
    return rec;
  }
  // The key joins both formats with an arrow, such as "chambers_ref->legal500_ref"; at() throws
  // for a pair the table lacks.
  rec.direction = mapping::DIRECTION_LABEL.at(sf + "->" + tf);
  if (list.empty()) rec.warnings.push_back(MSG_NO_REFEREES);
  // Needed for the warning here and as an argument of unplaced_fields further down, so it has to
  // be worked out first.
  auto dropped = referees::dropped_fields(list, tf);
  if (!dropped.empty())
    rec.warnings.push_back("Legal 500 referees have fewer columns — these Chambers fields were not transferred: " +
                           text::join(dropped, ", ") + ".");
  if (tf == "chambers_ref") rec.warnings.push_back(MSG_EXTRA_COLUMNS);
  if (tf == "legal500_ref") rec.warnings.push_back(MSG_L500_STEPS);
  add_unplaced(rec.warnings, referees::unplaced_fields(list, *target_header, dropped));
  // Added last, so the result of the check closes both the summary and the warnings.
  add_verification(rec, verify_referees(output_path, list));
  return rec;
}

}  // namespace qv::convert
