// What a Word file is, decided in one place, and how each kind is read and refused.
#include "identify/identify.h"

#include "convert/detect.h"
#include "convert/driver.h"
#include "convert/errors.h"
#include "docx_io/element.h"
#include "docx_io/package.h"
#include "model/model.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace qv;
using identify::Form;
using identify::Variant;
using test::para;
using test::table;

namespace {

std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

// The body is written out as a .docx and opened again, so a fixture goes through the same package
// reading as a file on disk.
std::unique_ptr<docx_io::Document> doc_of(const std::string& body) {
  return std::make_unique<docx_io::Document>(test::make_docx(test::temp_dir(), "f.docx", body));
}

// A copy as LibreOffice, AbiWord or a .doc round trip leaves the current form: controls and
// answers stay, tags, repeating-section marks and placeholder flags go. With `only`, just
// the tags named there go.
std::string stripped(const std::string& path, const std::vector<std::string>& only = {}) {
  docx_io::Document d(path);
  // Nodes are collected first and removed after the walk, because removing one during the walk
  // could break the iteration.
  std::vector<docx_io::Node> doomed;
  for (auto n : docx_io::iter_all(d.root)) {
    std::string_view name = n.name();
    // With an empty list every w:tag goes; with {"input_firm_name"} only the tags of that value
    // do. The branch below also requires an empty list, so a selective copy keeps its
    // repeating-section marks and placeholder flags.
    if (name == "w:tag" && (only.empty() || std::find(only.begin(), only.end(), n.attribute("w:val").value()) !=
                                                only.end()))
      doomed.push_back(n);
    else if (only.empty() && (name == "w15:repeatingSection" || name == "w15:repeatingSectionItem" ||
                              name == "w:showingPlcHdr"))
      doomed.push_back(n);
  }
  for (auto n : doomed) n.parent().remove_child(n);
  // The copy keeps the file name but goes to a temporary folder, so the sample itself is not
  // altered.
  std::string out = test::temp_dir() + "/" + std::filesystem::path(path).filename().string();
  d.save(out);
  return out;
}

// Turns the whole model into text, so two documents can be compared with one string equality and a
// mismatch shows up in the failure output.
std::string model_json(const std::string& path) {
  docx_io::Document d(path);
  return model::to_json(convert::l500_read(d)).dump(1);
}

}  // namespace

// Each row is a very small body that leads to one form and variant. Some rows settle which sign
// wins: one known tag is enough for Current, and the table headed "Active key clients" still
// counts as Flattened when the Practice line stands above it.
TEST(Identify, FormAndVariantOfSmallFixtures) {
  // Nine section labels as bare paragraphs, with no control and no table. The body is recognised
  // as Legal 500 but offers nothing to read, which is the Damaged case.
  std::string labels;
  for (const char* l : {"Contact details for this submission", "Heads of team", "What sets the practice apart?",
                        "Initiatives and innovation", "Publishable clients", "Non-publishable clients",
                        "Publishable work highlights", "Leading partners", "Leading associates"})
    labels += para(l);
  struct {
    const char* name;
    std::string body;
    Form form;
    Variant variant;
  } cases[] = {
      {"firm control", test::sdt("input_firm_name", "x"), Form::Legal500, Variant::Current},
      {"team control only", test::sdt("input_team_name", "x"), Form::Legal500, Variant::Current},
      // lost its firm-name control: still the current form, read by its tags
      {"matter control only", test::sdt("input_publishable_matter_name_repeatable", "x"), Form::Legal500,
       Variant::Current},
      {"Chambers in other letter case and spacing", para("a1  FIRM name"), Form::Chambers, Variant::Chambers},
      {"older form, lower-case label", para("active key clients – publishable clients") + table({{"Client name"}}),
       Form::Legal500, Variant::Older},
      {"flattened copy whose label reads like the older form",
       para("Practice \u25ba Poland - Tax") + table({{"Active key clients (publishable)", "New client?"}, {"A", "y"}}),
       Form::Legal500, Variant::Flattened},
      {"current layout labels with nothing to read beside them", labels, Form::Legal500, Variant::Damaged},
      {"an untagged control and no label", test::sdt("", "z"), Form::Legal500, Variant::Flattened},
      {"a letter", para("A letter to a client"), Form::Unknown, Variant::None},
  };
  for (const auto& c : cases) {
    // The document is destroyed at the end of this statement, so what is read from id afterwards
    // must not point into it.
    auto id = identify::identify(*doc_of(c.body));
    EXPECT_EQ(id.form, c.form) << c.name;
    EXPECT_EQ(id.variant, c.variant) << c.name;
  }
}

// Only the current form changes its variant when the tags go, from Current to Untagged. The older,
// flattened and Chambers samples must be identified the same way before and after.
TEST(Identify, SamplesAndTheirTagStrippedCopies) {
  struct {
    const char* name;
    Variant original, resaved;
  } cases[] = {
      {"legal500_filled.docx", Variant::Current, Variant::Untagged},
      {"legal500_blank.docx", Variant::Current, Variant::Untagged},
      {"legal500_old_filled.docx", Variant::Older, Variant::Older},
      {"legal500_flat_filled.docx", Variant::Flattened, Variant::Flattened},
      {"chambers_filled.docx", Variant::Chambers, Variant::Chambers},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(identify::identify(docx_io::Document(sample(c.name))).variant, c.original) << c.name;
    EXPECT_EQ(identify::identify(docx_io::Document(stripped(sample(c.name)))).variant, c.resaved) << c.name;
  }
}

TEST(TagStripped, CurrentFormReadsAsTheTaggedOriginal) {
  auto original = model_json(sample("legal500_filled.docx"));
  // Guards the comparison below: two empty models would also be equal, so the original must first
  // be seen to hold real content.
  EXPECT_NE(original.find("Harrowgate Lisle LLP"), std::string::npos);
  EXPECT_EQ(model_json(stripped(sample("legal500_filled.docx"))), original);
}

// One lost control must cost one field. The firm name comes back empty, while the department and
// the numbers of publishable matters and lawyers match the full document.
TEST(TagStripped, WithoutItsFirmControlTheCurrentFormStillReadsItsMatters) {
  docx_io::Document full(sample("legal500_filled.docx"));
  // Only this tag is removed; the other tags and the repeating-section marks stay, so the rest is
  // still read by tag.
  docx_io::Document lost(stripped(sample("legal500_filled.docx"), {"input_firm_name"}));
  auto a = convert::l500_read(full), b = convert::l500_read(lost);
  EXPECT_EQ(b.firm.name, "");
  EXPECT_EQ(b.department.name, a.department.name);
  EXPECT_EQ(b.matters_publishable.size(), a.matters_publishable.size());
  EXPECT_EQ(model::all_lawyers(b).size(), model::all_lawyers(a).size());
}

TEST(TagStripped, ABlankWithoutItsFieldsIsRefusedAsATargetAndWrittenNowhere) {
  auto blank = stripped(sample("legal500_blank.docx"));
  docx_io::Document tgt(blank);
  // The stripped blank is not reported as holding data, so the refusal below has to come from the
  // lost fields and not from existing answers.
  EXPECT_EQ(convert::target_existing_data(tgt, "legal500"), std::nullopt);
  auto out = test::temp_dir() + "/out.docx";
  try {
    convert::convert(sample("chambers_filled.docx"), blank, out);
    // Reached only when convert returns normally. An exception of another type would pass the
    // handler below and fail the test as well.
    ADD_FAILURE() << "a re-saved blank was filled";
  } catch (const convert::ConvertError& e) {
    EXPECT_EQ(std::string(e.what()), identify::resaved_message("TARGET"));
  }
  // A refused target must leave no output behind, not even a partly filled file.
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Uses the same bare labels as the Damaged row above, this time as the source of a conversion, so
// identification and refusal are checked on the same kind of body.
TEST(TagStripped, ASourceTooDamagedToReadIsRefusedWithOneSentence) {
  std::string labels;
  for (const char* l : {"Contact details for this submission", "Heads of team", "What sets the practice apart?",
                        "Initiatives and innovation", "Publishable clients", "Non-publishable clients",
                        "Publishable work highlights", "Leading partners", "Leading associates"})
    labels += para(l);
  auto src = test::make_docx(test::temp_dir(), "damaged.docx", labels);
  auto out = test::temp_dir() + "/out.docx";
  try {
    convert::convert(src, sample("chambers_blank.docx"), out);
    ADD_FAILURE() << "a damaged source was converted";
  } catch (const convert::ConvertError& e) {
    EXPECT_EQ(std::string(e.what()), identify::resaved_message("SOURCE"));
    // The check above compares with resaved_message itself and would follow any change to it. This
    // one pins the opening words that the user sees.
    EXPECT_EQ(std::string(e.what()).rfind("SOURCE file: This form seems to have been re-saved by another program", 0),
              0u);
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Word keeps a control's text but can lose its placeholder flag; the blank still holds nothing.
TEST(Wording, ABlankWhosePlaceholdersLostTheirFlagHoldsNothing) {
  docx_io::Document d(sample("legal500_blank.docx"));
  // The matches are gathered in a vector before any is removed, so the removal does not disturb
  // the search.
  std::vector<docx_io::Node> flags = docx_io::iter(d.root, "w:showingPlcHdr");
  // Without a flag to remove, the test would pass while changing nothing.
  ASSERT_FALSE(flags.empty());
  for (auto n : flags) n.parent().remove_child(n);
  EXPECT_EQ(convert::target_existing_data(d, "legal500"), std::nullopt);
  // Checked through the reader as well: prompt text left in the controls must not turn up as
  // answers in the model.
  EXPECT_TRUE(model::is_empty(convert::l500_read(d)));
}
