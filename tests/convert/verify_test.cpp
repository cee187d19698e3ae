// The read-back check of an output: a correct output reports nothing, and an answer
// taken out of it, an item removed or a value changed after writing is always named.
#include "chambers/chambers.h"
#include "chambers/layout.h"
#include "convert/driver.h"
#include "convert/verify.h"
#include "docx_io/element.h"
#include "docx_io/repsec.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "legal500/grammar.h"
#include "support/support.h"
#include "util/fs.h"
#include "xlsx_io/xlsx_io.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

using namespace qv;
using namespace qv::convert;

namespace {

std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

// Joins report lines for failure messages, so a failing check shows all that was reported.
std::string lines(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l + "\n";
  return s;
}

// Looks for the whole line, so the item, the field and the values in a warning must all be right.
bool has(const std::vector<std::string>& v, const std::string& line) {
  return std::find(v.begin(), v.end(), line) != v.end();
}

// The answers the writer meant to place, taken from an output the check found whole.
Answers expected_of(const std::string& path, TargetForm form, bool whole = false) {
  // Set before the document is read, since the reading below has to run with the flag in force.
  docx_io::FlagScope scope(&docx_io::Settings::whole_descriptions, whole);
  docx_io::Document doc(path);
  model::Model m = form == TargetForm::Chambers ? chambers::read(doc) : l500_read(doc);
  return answers(m, form);
}

docx_io::Node first_with_tag(docx_io::Node root, const std::string& tag) { return docx_io::find_sdt_by_tag(root, tag); }

// One way of damaging a finished output: change edits the opened document, and line is the full
// warning the check must then give.
struct Sabotage {
  const char* name;
  std::function<void(docx_io::Document&)> change;
  std::string line;  // the warning line that must name it
};

}  // namespace

// Every bundled direction reads back whole, with a real count of answers checked.
TEST(Verify, EverySampleDirectionReportsAllPresent) {
  const std::string dir = test::temp_dir();
  // Numbers the output files, so no conversion overwrites the result of another.
  int n = 0;
  for (const char* src : {"chambers_filled.docx", "legal500_filled.docx", "legal500_old_filled.docx",
                          "legal500_flat_filled.docx", "chambers_referees.xlsx", "legal500_referees.xlsx"}) {
    const bool sheet = std::string(src).find(".xlsx") != std::string::npos;
    // Referee sheets go into sheets and forms into forms: four forms by three targets and two
    // sheets by two targets make sixteen conversions.
    const std::vector<const char*> targets =
        sheet ? std::vector<const char*>{"chambers_referees_blank.xlsx", "legal500_referees_blank.xlsx"}
              : std::vector<const char*>{"chambers_blank.docx", "legal500_blank.docx", "legal500_old_blank.docx"};
    for (const char* tgt : targets) {
      const std::string out = dir + "/" + std::to_string(++n) + (sheet ? ".xlsx" : ".docx");
      auto rep = convert::convert(sample(src), sample(tgt), out);
      const auto& v = rep.verification;
      SCOPED_TRACE(std::string(src) + " -> " + tgt);
      EXPECT_TRUE(v.error.empty()) << v.error;
      // A check that compared nothing would also report nothing missing, so a minimum number of
      // answers is required.
      EXPECT_GT(v.checked, 20);
      EXPECT_TRUE(v.missing.empty()) << lines(rep.warnings);
      EXPECT_EQ(rep.summary.back(),
                "Checked: " + std::to_string(v.checked) + " answers read back from the output, all present");
      // On success "missing" is written as an empty array rather than left out, and no "error" key
      // appears.
      EXPECT_EQ(rep.to_json()["verification"], (nlohmann::ordered_json{{"checked", v.checked},
                                                                        {"missing", nlohmann::ordered_json::array()}}));
    }
  }
}

// Between Legal 500 forms a description keeps its links and its press-coverage line.
TEST(Verify, Legal500CarryForwardKeepsDescriptionLinks) {
  const std::string dir = test::temp_dir();
  for (const char* tgt : {"legal500_blank.docx", "legal500_old_blank.docx"}) {
    const std::string out = dir + "/" + tgt;
    auto rep = convert::convert(sample("legal500_filled.docx"), sample(tgt), out);
    EXPECT_TRUE(rep.verification.missing.empty()) << lines(rep.warnings);
    docx_io::Document doc(out);
    // A set, so a link that occurs more than once in the output counts once.
    std::set<std::string> urls;
    // A hyperlink element holds only a relationship id; the address itself is found through
    // doc.rels.
    for (auto h : docx_io::iter(doc.root, "w:hyperlink")) urls.insert(doc.rels[h.attribute("r:id").value()]);
    // Compared as a whole set: an extra link fails just as a lost one does.
    EXPECT_EQ(urls, (std::set<std::string>{"https://news.example.com/delta-refinancing",
                                           "https://lendingweekly.example.com/2026/delta",
                                           "https://maritime.example.org/ardent"}))
        << tgt;
    EXPECT_NE(docx_io::text_of(doc.body).find("Press coverage: Lending Weekly"), std::string::npos) << tgt;
  }
}

// Outputs changed after writing: each change is named where it belongs.
TEST(Verify, SabotagedOutputsAreReported) {
  const std::string dir = test::temp_dir();
  const std::string l500 = dir + "/l500.docx", ch = dir + "/ch.docx";
  // The damage below is judged against these two outputs, so they must be whole first; an answer
  // already missing would blur which line belongs to which change.
  ASSERT_TRUE(convert::convert(sample("legal500_filled.docx"), sample("legal500_blank.docx"), l500)
                  .verification.missing.empty());
  ASSERT_TRUE(convert::convert(sample("chambers_filled.docx"), sample("chambers_blank.docx"), ch)
                  .verification.missing.empty());
  // The cases capture this by reference, so it has to stay in scope until they have run.
  const auto tags = legal500::matter_tags(legal500::KIND_PUBLISHABLE);

  const Sabotage l500_cases[] = {
      {"an answer emptied",
       [&](docx_io::Document& d) { docx_io::set_sdt_text(first_with_tag(d.root, tags.name), ""); },
       "Publishable matter 1 (Refinancing of the Delta portfolio): the client name did not arrive"},
      {"a value changed",
       [&](docx_io::Document& d) { docx_io::set_sdt_text(first_with_tag(d.root, legal500::TAG_FIRM_NAME), "Other LLP"); },
       "Firm: the firm name arrived different — expected “Harrowgate Lisle LLP”, found “Other LLP”"},
      {"an item removed",
       [&](docx_io::Document& d) {
         // Items count from zero and the report from one: at(1) is the client named "Publishable
         // client 2".
         auto items = docx_io::repsec_items(docx_io::find_repsec_by_tag(d.root, legal500::TAG_CLIENTS_PUBLISHABLE));
         items.at(1).parent().remove_child(items.at(1));
       },
       "Publishable client 2 (Northmoor Capital Partners): the client did not arrive"},
      {"a link removed",
       [&](docx_io::Document& d) {
         // Links are told apart by their resolved address. The element around the link is removed
         // with it, so the link's text goes too.
         for (auto h : docx_io::iter(d.root, "w:hyperlink"))
           if (d.rels[h.attribute("r:id").value()] == "https://maritime.example.org/ardent")
             h.parent().parent().remove_child(h.parent());
       },
       "Publishable matter 3 (Ship finance restructuring): the link to https://maritime.example.org/ardent did not "
       "arrive"},
      {"a list entry removed",
       [&](docx_io::Document& d) {
         // Two steps: the first matter is found through a tag inside its section, then the team
         // list is searched within that matter alone, so at(1) is its second member.
         auto item = docx_io::repsec_items(docx_io::find_repsec_by_inner_tag(d.root, tags.name)).at(0);
         auto team = docx_io::repsec_items(docx_io::find_repsec_by_tag(item, tags.team));
         team.at(1).parent().remove_child(team.at(1));
       },
       "Publishable matter 1 (Refinancing of the Delta portfolio): the team member “Hugo Brandt (Real Estate, "
       "Manchester)” did not arrive"},
  };
  for (const auto& c : l500_cases) {
    SCOPED_TRACE(c.name);
    const std::string broken = dir + "/broken.docx";
    {
      // Each case starts again from the whole output, which is opened but not saved to; the
      // damaged copy goes to another path.
      docx_io::Document d(l500);
      c.change(d);
      d.save(broken);
    }
    // The expected answers come from the undamaged output. They are collected with whole
    // descriptions on, and the check gets the same setting, so both sides treat descriptions
    // alike.
    auto v = verify_output(broken, TargetForm::Legal500, expected_of(l500, TargetForm::Legal500, true), true);
    ASSERT_TRUE(v.error.empty()) << v.error;
    auto warn = verification_warnings(v);
    EXPECT_TRUE(has(warn, c.line)) << lines(warn);
    // One change must give one warning; a second line would mean that the damage was also blamed
    // on something else.
    EXPECT_EQ(warn.size(), 1u) << lines(warn);
    EXPECT_EQ(verification_summary(v),
              "Checked: " + std::to_string(v.checked) + " answers read back from the output, 1 missing (listed below)");
  }

  // A Chambers answer cell emptied after writing.
  const std::string broken = dir + "/broken_ch.docx";
  // Keeps the text that was removed, and doubles as the sign that the search can stop.
  std::string value;
  {
    docx_io::Document d(ch);
    for (auto tbl : docx_io::iter(d.body, "w:tbl")) {
      auto rows = docx_io::table_rows(tbl);
      // The answer lies in the row under its label, so the last row is not tried as a label. An
      // answer that was already blank leaves value empty and the search goes on.
      for (size_t r = 0; r + 1 < rows.size() && value.empty(); ++r) {
        auto cells = docx_io::row_cells(rows[r]);
        if (!cells.empty() && text::starts_with(docx_io::cell_text(cells[0]), "D3")) {
          auto answer = docx_io::row_cells(rows[r + 1]).at(0);
          value = docx_io::cell_text(answer);
          docx_io::set_cell_text(answer, "");
        }
      }
      if (!value.empty()) break;
    }
    d.save(broken);
  }
  // If no filled D3 answer was found, nothing was damaged and the checks below would have no
  // meaning.
  ASSERT_FALSE(value.empty());
  auto v = verify_output(broken, TargetForm::Chambers, expected_of(ch, TargetForm::Chambers));
  ASSERT_EQ(v.missing.size(), 1u) << lines(verification_warnings(v));
  EXPECT_EQ(v.missing[0].field, "deal value");
  EXPECT_EQ(v.missing[0].expected, value);
  EXPECT_EQ(v.missing[0].where.rfind("Publishable matter 1 (", 0), 0u) << v.missing[0].where;
}

// A Chambers form with fewer matter blocks than the source has matters: the writer's line
// names the rest and the check expects only what fitted. A block lost from the output
// afterwards is still named, since the room is the writer's and not the output's.
TEST(Verify, ChambersMattersPastTheBlocksAndALostBlock) {
  const std::string dir = test::temp_dir();
  const std::string target = dir + "/two_blocks.docx", out = dir + "/out.docx", broken = dir + "/broken.docx";
  // Removes the publishable matter blocks numbered first or higher. It is used twice: to make a
  // smaller target, and later to damage an output.
  auto drop_tables_from = [](docx_io::Document& d, int first) {
    for (auto tbl : docx_io::iter_tables(d.body)) {
      const std::string head = chambers::first_cell_text(docx_io::table_rows(tbl).at(0));
      if (!text::starts_with(head, "Publishable Matter ")) continue;
      // "Publishable Matter " is 19 characters long, so the number starts at position 19:
      // "Publishable Matter 12" gives "12".
      auto digits = head.substr(19, head.find_first_not_of("0123456789", 19) - 19);
      // A heading without a number counts as 0 and its table stays, since first is 2 or 3 in this
      // test.
      if (text::digits_value(digits).value_or(0) >= first) tbl.parent().remove_child(tbl);
    }
  };
  {
    docx_io::Document d(sample("chambers_blank.docx"));
    // Removes block 3 and up, leaving room for two matters.
    drop_tables_from(d, 3);
    d.save(target);
  }
  auto rep = convert::convert(sample("chambers_filled.docx"), target, out);
  EXPECT_TRUE(has(rep.warnings, "Number of publishable matters (4) exceeds the Chambers limit (2). Transferred the "
                                "first 2 — add the rest manually."))
      << lines(rep.warnings);
  EXPECT_TRUE(rep.verification.missing.empty()) << lines(rep.warnings);

  {
    docx_io::Document d(out);
    // Removes block 2 and up, so one of the two transferred matters is lost.
    drop_tables_from(d, 2);
    d.save(broken);
  }
  // The expected answers come from the output with two matters, so matter 2 is named as lost.
  // Matters 3 and 4 did not fit and are not expected.
  auto warn = verification_warnings(verify_output(broken, TargetForm::Chambers, expected_of(out, TargetForm::Chambers)));
  EXPECT_TRUE(has(warn, "Publishable matter 2 (Refinancing of Vistula Energy): the matter did not arrive")) << lines(warn);
}

// A source picture whose stored bytes no longer inflate to their CRC is not copied into the
// output: its drawing keeps no reference, and the check names the picture as not arrived.
TEST(Verify, DamagedSourcePictureIsReportedNotCopied) {
  const std::string dir = test::temp_dir();
  std::string bytes = fs::read_file(sample("chambers_filled.docx"));
  const std::string name = "word/media/image1.png";
  const size_t at = bytes.find(name);  // the local header comes first
  ASSERT_NE(at, std::string::npos);
  // A ZIP local header has 30 fixed bytes before the file name, so its signature must lie 30 bytes
  // before the match. This confirms that the name was found in a header and not in other data.
  ASSERT_EQ(bytes.compare(at - 30, 4, "PK\3\4"), 0);
  // The last two header bytes give the length of the extra field, low byte first: 28 and 0 give
  // 28, 0 and 1 give 256. The casts keep bytes above 127 from turning negative.
  const size_t extra = static_cast<unsigned char>(bytes[at - 2]) | static_cast<unsigned char>(bytes[at - 1]) << 8;
  // The picture's data begins after the name and the extra field. Changing a byte 40 places into
  // it leaves the headers, and with them the package's structure, readable.
  bytes[at + name.size() + extra + 40] ^= 0x55;
  const std::string src = dir + "/damaged.docx";
  // Binary mode keeps line-end bytes unchanged, and the temporary stream closes at the end of the
  // statement, so the file is complete before it is converted.
  std::ofstream(src, std::ios::binary) << bytes;

  for (const char* target : {"chambers_blank.docx", "legal500_blank.docx"}) {
    SCOPED_TRACE(target);
    const std::string out = dir + "/out_" + target;
    auto rep = convert::convert(src, sample(target), out);
    // Exactly one: the lost picture is reported, and the other answers still arrive.
    ASSERT_EQ(rep.verification.missing.size(), 1u) << lines(rep.warnings);
    EXPECT_EQ(rep.verification.missing[0].field, "picture") << lines(rep.warnings);
    docx_io::Document doc(out);
    for (const auto& part : doc.part_names()) EXPECT_EQ(part.rfind("word/media/", 0), std::string::npos) << part;
    // A drawing that kept its r:embed after the picture was left out would point at nothing.
    for (auto e : docx_io::iter_all(doc.root))
      for (const char* a : {"r:id", "r:embed"})
        if (auto attr = e.attribute(a)) {
          EXPECT_TRUE(doc.rels.count(attr.value())) << a << "=" << attr.value();
        }
  }
}

TEST(Verify, SabotagedRefereeSheetIsReported) {
  const std::string dir = test::temp_dir();
  const std::string out = dir + "/ref.xlsx", broken = dir + "/broken.xlsx";
  auto rep = convert::convert(sample("legal500_referees.xlsx"), sample("chambers_referees_blank.xlsx"), out);
  ASSERT_TRUE(rep.verification.missing.empty()) << lines(rep.warnings);
  xlsx_io::Workbook wb(out);
  auto header = referees::find_header(wb);
  ASSERT_TRUE(header);
  // Remains -1 if the header has no email column, which the assertion below catches before the
  // value is used as a column number.
  long email = -1;
  for (auto [col, field] : header->columns)
    if (field == "email") email = col;
  ASSERT_GE(email, 0);
  // Read before the cell is cleared, so it holds what the check should expect.
  auto before = referees::read(wb);
  // Referees start in the row after the header, so row + 2 is the second one: before[1] here and
  // "Referee 2" in the report.
  wb.set_cell(header->sheet, header->row + 2, email, "");
  wb.save(broken);
  auto v = verify_referees(broken, before);
  ASSERT_EQ(v.missing.size(), 1u) << lines(verification_warnings(v));
  EXPECT_EQ(v.missing[0].field, "email");
  EXPECT_EQ(v.missing[0].expected, before[1].at("email"));
  EXPECT_EQ(v.missing[0].where.rfind("Referee 2 (", 0), 0u);
}

// A read-back that fails never undoes the save; the report says so.
TEST(Verify, FailedReadBackIsReported) {
  const std::string dir = test::temp_dir();
  const std::string junk = dir + "/junk.docx";
  std::ofstream(junk) << "not a package";
  // A file that cannot be opened must come back as an error text and not as an exception, because
  // by then the output has been saved.
  auto v = verify_output(junk, TargetForm::Legal500, {});
  EXPECT_FALSE(v.error.empty());
  // Starts empty, so the lines found below are just those that add_verification writes.
  ReportRecord rec;
  add_verification(rec, v);
  EXPECT_EQ(rec.summary, (std::vector<std::string>{"Checked: the output could not be read back (see below)"}));
  ASSERT_EQ(rec.warnings.size(), 1u);
  EXPECT_EQ(rec.warnings[0].rfind("The saved output could not be read back to check it (", 0), 0u);
  EXPECT_EQ(rec.to_json()["verification"]["error"], v.error);
}
