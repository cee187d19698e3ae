// Forms as other programs leave them: answers in paragraph-level controls, list controls
// turned into text or legacy fields, and every sample re-saved by LibreOffice.
#include "chambers/chambers.h"
#include "convert/detect.h"
#include "convert/driver.h"
#include "convert/errors.h"
#include "docx_io/package.h"
#include "legal500_flat/legal500_flat.h"
#include "legal500_old/legal500_old.h"
#include "model/model.h"
#include "support/office.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qv;
using test::para;

namespace {

std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

// Packs the given body XML into a document in a temporary directory. The caller owns the result
// and must keep it alive for as long as it uses nodes from it.
std::unique_ptr<docx_io::Document> doc_of(const std::string& body) {
  return std::make_unique<docx_io::Document>(test::make_docx(test::temp_dir(), "f.docx", body));
}

// A table of one-cell rows; a row given as {text, true} holds its text in a paragraph-level control.
std::string cells_table(const std::vector<std::pair<std::string, bool>>& rows) {
  // The control wraps the whole paragraph inside the cell (w:tc, w:sdt, w:sdtContent, w:p), so
  // code that looks for paragraphs directly under the cell would find none there. The id is fixed
  // at 7, so mark at most one row per document.
  std::string s = "<w:tbl>";
  for (const auto& [text, in_control] : rows) {
    std::string p = para(text);
    if (in_control) p = "<w:sdt><w:sdtPr><w:id w:val=\"7\"/></w:sdtPr><w:sdtContent>" + p + "</w:sdtContent></w:sdt>";
    s += "<w:tr><w:tc>" + p + "</w:tc></w:tr>";
  }
  return s + "</w:tbl>";
}

// Reduces a form to one string, so two files can be compared in a single step. A file of unknown
// format gives a fixed word in place of JSON.
std::string read_json(const std::string& path) {
  docx_io::Document d(path);
  auto fmt = convert::detect_format(d);
  if (!fmt) return "unrecognised";
  return model::to_json(*fmt == "chambers" ? chambers::read(d) : convert::l500_read(d)).dump(1);
}

}  // namespace

// The same answer goes through three readers. The Chambers form has its label in the row above
// within one table; the two Legal 500 layouts have it as a paragraph before the table.
TEST(RealFiles, AnswersInParagraphLevelControlsInCellsAreRead) {
  auto ch = doc_of(cells_table({{"A1 Firm name", false}, {"Kestrel LLP", true}}));
  EXPECT_EQ(chambers::read(*ch).firm.name, "Kestrel LLP");
  auto old = doc_of(para("Firm Name") + cells_table({{"Kestrel LLP", true}}));
  EXPECT_EQ(legal500_old::read(*old).firm.name, "Kestrel LLP");
  auto flat = doc_of(para("Firm name") + cells_table({{"Kestrel LLP", true}}));
  EXPECT_EQ(legal500_flat::read(*flat).firm.name, "Kestrel LLP");
}

// After a .doc round trip the older form's list is plain text or a legacy drop-down field,
// and an empty text box can stand before the one with the answer.
TEST(RealFiles, OlderFormPracticeAreaAndCountryAfterADocRoundTrip) {
  // A text box in the old VML form, with the answer as a paragraph inside it.
  auto box = [](const std::string& text) {
    return "<w:r><w:pict><v:rect><v:textbox><w:txbxContent>" + para(text) +
           "</w:txbxContent></v:textbox></v:rect></w:pict></w:r>";
  };
  // The empty box comes first on purpose: a reader that stops at the first box would return an
  // empty country.
  const std::string country = "<w:p><w:r><w:t xml:space=\"preserve\">Country: </w:t></w:r>" + box("") +
                              box("Norway") + "</w:p>";
  // The chosen entry is stored as an index from zero, not as text: the entries are "", "Tax" and
  // "Shipping", so a result of 2 means "Shipping".
  const std::string legacy_list =
      "<w:p><w:r><w:t xml:space=\"preserve\">Practice area: </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\">"
      "<w:ffData><w:ddList><w:result w:val=\"2\"/><w:listEntry w:val=\"\"/><w:listEntry w:val=\"Tax\"/>"
      "<w:listEntry w:val=\"Shipping\"/></w:ddList></w:ffData></w:fldChar></w:r><w:r><w:instrText> FORMDROPDOWN "
      "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:fldChar "
      "w:fldCharType=\"end\"/></w:r></w:p>";
  // The last case keeps the list's prompt as its text; a prompt is not an answer, so the field
  // must read as empty.
  struct {
    const char* name;
    std::string practice_para, want;
  } cases[] = {
      {"list became plain text", para("Practice area: Banking and finance"), "Banking and finance"},
      {"list became a legacy drop-down", legacy_list, "Shipping"},
      {"list still shows its prompt", para("Practice area: Choose an item."), ""},
  };
  for (const auto& c : cases) {
    // The country paragraph is the same in all cases, so each one also shows that the form of the
    // practice area does not disturb it.
    auto doc = doc_of(c.practice_para + country);
    auto m = legal500_old::read(*doc);
    EXPECT_EQ(m.firm.practice_area, c.want) << c.name;
    EXPECT_EQ(m.firm.jurisdiction, "Norway") << c.name;
  }
}

TEST(RealFiles, TableReadersNeverReturnTheirOwnLabels) {
  // In the label rows the neighbouring cells hold other labels: under "Name of client" stands
  // "Industry sector", under "Start date" stands "End date". Taking the next cell without a check
  // would return a label as the answer. Only the description has a real one.
  const std::string matter = test::table({{"Publishable matter 1"}, {"Name of client", "Industry sector"},
                                          {"Industry sector", "Deal value"}, {"Matter description"},
                                          {"Done the deal."}, {"Start date", "End date"}, {"End date", "Start date"}});
  // The client table has a second label row before its one client, so a reader that skipped just
  // the first row would report two clients.
  auto old = legal500_old::read(*doc_of(
      para("Active key clients – publishable clients") +
      test::table({{"Client name", "New client?"}, {"Industry sector", "Deal value"}, {"Acme", "Yes"}}) + matter));
  ASSERT_EQ(old.clients.publishable.size(), 1u);
  EXPECT_EQ(old.clients.publishable[0].name, "Acme");
  // The same matter table goes through the flattened form's reader, and the loop below holds both
  // models to the same results.
  auto flat = legal500_flat::read(*doc_of(matter));
  for (const auto* m : {&old, &flat}) {
    ASSERT_EQ(m->matters_publishable.size(), 1u);
    const auto& mt = m->matters_publishable[0];
    EXPECT_EQ(mt.description, "Done the deal.");
    for (const auto* v : {&mt.client_name, &mt.industry, &mt.start_date, &mt.end_date}) EXPECT_EQ(*v, "");
  }
}

// Every bundled form re-saved by LibreOffice reads to the same model as its original and,
// as a source, converts to the same output; a re-saved blank as a target gives the same
// output or is refused with one sentence.
TEST(RealFiles, EverySampleResavedByLibreOfficeReadsAndConvertsLikeItsOriginal) {
  // Skipped, not failed, where LibreOffice is missing.
  if (!test::office_available()) GTEST_SKIP() << "LibreOffice is not installed";
  std::vector<std::string> names, originals;
  for (const auto& e : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/samples"))
    if (e.path().extension() == ".docx") {
      // names and originals are filled in step, and the re-saved paths are matched to them by the
      // same index below.
      names.push_back(e.path().filename().string());
      originals.push_back(e.path().string());
    }
  // Four filled forms and three blanks are used further down, which makes seven the least that
  // must be found.
  ASSERT_GE(names.size(), 7u);
  auto dir = test::temp_dir();
  auto resaved = test::office_resave(originals, dir);
  std::map<std::string, std::string> copy;
  for (size_t i = 0; i < names.size(); ++i) {
    // An empty path stands for a form that was not re-saved; the test has to stop, since the steps
    // below read from these paths.
    ASSERT_FALSE(resaved[i].empty()) << names[i];
    copy[names[i]] = resaved[i];
    EXPECT_EQ(read_json(resaved[i]), read_json(originals[i])) << names[i];
  }

  // Converts and returns the model read from the output, so "same output" below means the same
  // answers and not the same bytes.
  auto convert_read = [&](const std::string& src, const std::string& tgt, const std::string& tag) {
    auto out = test::temp_dir() + "/" + tag + ".docx";
    convert::convert(src, tgt, out);
    return read_json(out);
  };
  const char* filled[] = {"chambers_filled.docx", "legal500_filled.docx", "legal500_old_filled.docx",
                          "legal500_flat_filled.docx"};
  const char* blanks[] = {"chambers_blank.docx", "legal500_blank.docx", "legal500_old_blank.docx"};
  // Four sources by three targets make twelve pairs, and each pair is converted up to three times:
  // originals, re-saved source, re-saved target.
  for (const char* s : filled) {
    for (const char* b : blanks) {
      SCOPED_TRACE(std::string(s) + " into " + b);
      // The result with both original files is the yardstick for the two runs with a re-saved
      // file.
      auto want = convert_read(sample(s), sample(b), "a");
      EXPECT_EQ(convert_read(copy[s], sample(b), "b"), want);
      // Only the re-saved target may be refused, so only that run is guarded. A ConvertError must
      // carry the expected sentence; an exception of another type still fails the test.
      try {
        EXPECT_EQ(convert_read(sample(s), copy[b], "c"), want);
      } catch (const convert::ConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("re-saved by another program and lost its fields"), std::string::npos)
            << e.what();
      }
    }
  }
}
