// Whole conversions through the driver on the bundled sample forms.
#include "convert/detect.h"
#include "convert/driver.h"
#include "docx_io/element.h"
#include "opc/xml.h"
#include "chambers/chambers.h"
#include "legal500/legal500.h"
#include "support/office.h"
#include "support/support.h"
#include "util/fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

using namespace qv;
using namespace qv::convert;

namespace stdfs = std::filesystem;

namespace {

// Forms come from the source tree named by QV_SOURCE_DIR, a macro the build has to define; nothing
// is copied, so tests must treat these paths as read-only.
std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

// Every content-control id in the output is unique, and every r:id / r:embed resolves.
void expect_sound_package(const std::string& path) {
  // Opened afresh from disk, so the checks see the saved package and not the state the converter
  // held in memory.
  docx_io::Document doc(path);
  std::set<std::string> ids;
  for (auto sdt : docx_io::iter_sdts(doc.root)) {
    // A control without a w:id gives a null attribute and is passed over; uniqueness is asked only
    // of ids that are present.
    auto id = docx_io::sdt_pr(sdt).child("w:id").attribute("w:val");
    if (id) {
      // insert() returns false in second when the id was already in the set, so a repeated id
      // fails here at its second appearance.
      EXPECT_TRUE(ids.insert(id.value()).second) << "duplicate content-control id " << id.value();
    }
  }
  // Walks all elements under the root rather than known places, since a copied answer can bring
  // links and pictures from anywhere. An id missing from doc.rels would leave the output with a
  // dangling reference.
  for (auto e : docx_io::iter_all(doc.root))
    for (const char* a : {"r:id", "r:embed"})
      if (auto attr = e.attribute(a)) {
        EXPECT_TRUE(doc.rels.count(attr.value())) << a << "=" << attr.value();
      }
  // Opening the file in an office program is an extra check for machines that have one; elsewhere
  // the structural checks above stand alone.
  if (test::office_available()) {
    std::string err;
    EXPECT_TRUE(test::office_opens(path, &err)) << err;
  }
}

// The source's picture (inside a matter description) arrives as a new picture part with
// the same bytes, read from the source file only when the answer is carried.
void expect_picture_travelled(const std::string& src, const std::string& out) {
  // Stays empty if the source has no such part. The assertion below then stops the helper, because
  // an empty string could otherwise match an empty output part.
  std::string picture;
  for (auto& [name, data] : test::read_zip(src))
    if (name == "word/media/image1.png") picture = data;
  ASSERT_FALSE(picture.empty());
  int carried = 0;
  // Output pictures carry a new name, so they are found by the prefix word/media/qvimg and matched
  // by content: the comparison adds 1 for identical bytes and 0 for a part that differs.
  for (auto& [name, data] : test::read_zip(out))
    if (name.rfind("word/media/qvimg", 0) == 0) carried += data == picture;
  // At least one, not exactly one, so a picture carried more than once also passes.
  EXPECT_GE(carried, 1);
}

}  // namespace

// Source and target are the same kind of form, so one reader serves both sides and the two models
// can be compared field by field.
TEST(EndToEnd, Legal500CarryForward) {
  auto dir = test::temp_dir();
  auto src = sample("legal500_filled.docx");
  // Taken before the conversion, to prove afterwards that the source file was left as it was.
  std::string before = *fs::try_read_file(src);
  auto out = dir + "/out.docx";
  auto rep = convert::convert(src, sample("legal500_blank.docx"), out);
  EXPECT_EQ(rep.direction, "Legal 500 → Legal 500 (carry-forward / new year)");
  // Must stop the test here: calling front() on an empty vector is undefined.
  ASSERT_FALSE(rep.warnings.empty());
  // rfind(prefix, 0) == 0 is a "starts with" test: a search that may begin no later than position
  // 0 can match only there.
  EXPECT_EQ(rep.warnings.front().rfind("CARRY-FORWARD:", 0), 0u);
  // The model's own summary has five lines (firm, department, heads, clients, matters); the
  // read-back line is added after them as the sixth.
  ASSERT_EQ(rep.summary.size(), 6u);
  EXPECT_EQ(rep.summary.back().rfind("Checked: ", 0), 0u);
  EXPECT_EQ(*fs::try_read_file(src), before);  // the source is never written
  expect_sound_package(out);

  docx_io::Document a(src), b(out);
  auto ma = legal500::read(a), mb = legal500::read(b);
  EXPECT_EQ(mb.firm.name, ma.firm.name);
  // Sizes are compared, not contents: a lost or doubled entry shows up here, a changed text inside
  // one does not.
  EXPECT_EQ(mb.matters_publishable.size(), ma.matters_publishable.size());
  EXPECT_EQ(mb.matters_confidential.size(), ma.matters_confidential.size());
  EXPECT_EQ(model::all_lawyers(mb).size(), model::all_lawyers(ma).size());
  EXPECT_EQ(mb.clients.publishable.size(), ma.clients.publishable.size());
}

// The same blank form is source and target. An empty source is no error: the conversion runs to
// its end, writes the file and tells the user through the first warning.
TEST(EndToEnd, EmptySourceStillProducesOutputWithWarningFirst) {
  auto dir = test::temp_dir();
  auto out = dir + "/out.docx";
  auto rep = convert::convert(sample("legal500_blank.docx"), sample("legal500_blank.docx"), out);
  ASSERT_FALSE(rep.warnings.empty());
  // The line has to be at the front, the place that "CARRY-FORWARD:" holds when the source has
  // answers.
  EXPECT_EQ(rep.warnings.front(), "WARNING: the source file looks EMPTY — did you select a FILLED last-year form?");
  EXPECT_TRUE(stdfs::exists(out));
}

// The direction text is the same as for two current forms, although the source has the older
// layout.
TEST(EndToEnd, OlderLegal500CarriedForwardIntoTheCurrentForm) {
  auto dir = test::temp_dir();
  auto out = dir + "/out.docx";
  auto src = sample("legal500_old_filled.docx");
  auto rep = convert::convert(src, sample("legal500_blank.docx"), out);
  EXPECT_EQ(rep.direction, "Legal 500 → Legal 500 (carry-forward / new year)");
  expect_sound_package(out);
  docx_io::Document a(src), b(out);
  // l500_read takes both files although their layouts differ, which is what makes the two models
  // comparable.
  auto ma = convert::l500_read(a), mb = convert::l500_read(b);
  // Without this, a reader that found no name on either side would satisfy the equality below.
  EXPECT_FALSE(ma.firm.name.empty());
  EXPECT_EQ(mb.firm.name, ma.firm.name);
  EXPECT_EQ(mb.department.name, ma.department.name);
  EXPECT_EQ(mb.matters_publishable.size(), ma.matters_publishable.size());
  EXPECT_EQ(model::all_lawyers(mb).size(), model::all_lawyers(ma).size());
}

namespace {
// detect_format returns an optional. An empty one compares unequal to "chambers", so an
// unrecognised file goes to l500_read here instead of being rejected.
model::Model read_form(const std::string& path) {
  docx_io::Document d(path);
  return detect_format(d) == "chambers" ? chambers::read(d) : convert::l500_read(d);
}

// Matches by prefix, so a test can name the fixed start of a warning and leave out the rest of its
// wording.
bool has_line(const std::vector<std::string>& v, const std::string& prefix) {
  return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}
}  // namespace

// A source is opened for reading only, its tree without table and cell layout
// properties: every sample form reads the same either way, formatted answers included.
TEST(EndToEnd, SourcesReadTheSameWhenOpenedForReadingOnly) {
  // Blank forms are in the list too, so unanswered fields and prompts must read alike in both
  // modes.
  for (const char* name : {"chambers_filled.docx", "legal500_filled.docx", "legal500_old_filled.docx",
                           "legal500_flat_filled.docx", "chambers_blank.docx", "legal500_blank.docx"}) {
    // Index 0 holds the result of a full open, index 1 that of a MainOnly open; the loop variable
    // picks the slot.
    std::string json[2], rich[2];
    for (int only = 0; only < 2; ++only) {
      // A new arena for each pass, declared before the document and the model. Locals are
      // destroyed in reverse order, so it outlives both and is still there when rich_holder() is
      // walked below.
      model::RichArena arena;
      auto doc = only ? std::make_unique<docx_io::Document>(sample(name), docx_io::Document::MainOnly{})
                      : std::make_unique<docx_io::Document>(sample(name));
      // Dereferenced without a test, so each name in the list must be a form that detect_format
      // recognises.
      auto m = *detect_format(*doc) == "chambers" ? chambers::read(*doc) : convert::l500_read(*doc);
      json[only] = model::to_json(m).dump();
      // Formatted answers are compared as the serialised XML of the holder's children, joined in
      // their order; a paragraph lost, added or moved in one mode changes the string.
      for (auto p : model::rich_holder()->children()) rich[only] += xml::serialize(p);
      // picture stash keys count on across reads
      rich[only] = std::regex_replace(rich[only], std::regex("qvimg[0-9]+"), "qvimg");
    }
    // Compared inside EXPECT_TRUE, so a failure prints the form's name and not two whole dumps.
    EXPECT_TRUE(json[1] == json[0]) << name;
    EXPECT_TRUE(rich[1] == rich[0]) << name;
    // Guards against both passes agreeing merely because neither produced a model.
    EXPECT_NE(json[0].find("\"firm\""), std::string::npos) << name;
  }
}

TEST(EndToEnd, ChambersCarryForward) {
  auto dir = test::temp_dir();
  auto src = sample("chambers_filled.docx");
  std::string before = *fs::try_read_file(src);
  auto out = dir + "/out.docx";
  auto rep = convert::convert(src, sample("chambers_blank.docx"), out);
  EXPECT_EQ(rep.direction, "Chambers → Chambers (carry-forward / new year)");
  // Two is the least possible: the opening "CARRY-FORWARD:" line and the "Also update manually:"
  // line looked up below.
  ASSERT_GE(rep.warnings.size(), 2u);
  EXPECT_EQ(rep.warnings.front().rfind("CARRY-FORWARD:", 0), 0u);
  // Searched for rather than taken from the back, so other warnings may follow it.
  auto closing = std::find_if(rep.warnings.begin(), rep.warnings.end(),
                              [](const std::string& s) { return s.rfind("Also update manually:", 0) == 0; });
  ASSERT_NE(closing, rep.warnings.end());
  EXPECT_EQ(*fs::try_read_file(src), before);
  expect_sound_package(out);
  expect_picture_travelled(src, out);
  auto a = read_form(src), b = read_form(out);
  EXPECT_EQ(b.firm.name, a.firm.name);
  EXPECT_EQ(b.matters_publishable.size(), a.matters_publishable.size());
  EXPECT_EQ(b.matters_confidential.size(), a.matters_confidential.size());
  // The sizes must agree before the loop, which indexes both lists by the source's count and would
  // run past the end of a shorter output list.
  ASSERT_EQ(b.lawyers.leading_individuals.size(), a.lawyers.leading_individuals.size());
  for (size_t i = 0; i < a.lawyers.leading_individuals.size(); ++i)
    EXPECT_EQ(b.lawyers.leading_individuals[i].ch_ranked, a.lawyers.leading_individuals[i].ch_ranked);
}

TEST(EndToEnd, ChambersToLegal500WithTiers) {
  auto dir = test::temp_dir();
  auto src = sample("chambers_filled.docx");
  auto out = dir + "/out.docx";
  // Read before the conversion, because the dialog's answer list has to be as long as the list of
  // lawyers.
  auto a = read_form(src);
  size_t n = a.lawyers.leading_individuals.size();
  // Three lawyers are needed for each of the three categories to occur at least once.
  ASSERT_GE(n, 3u);
  std::vector<std::string> tiers;
  // Categories rotate by position: lawyers 0, 3, 6 become "leading", 1, 4, 7 "next_gen" and 2, 5,
  // 8 "rising".
  for (size_t i = 0; i < n; ++i) tiers.push_back(i % 3 == 0 ? "leading" : i % 3 == 1 ? "next_gen" : "rising");
  // Set inside the dialog through the reference capture; it stays 0 if the converter does not call
  // the dialog, and the comparison with n then fails.
  size_t asked = 0;
  auto dialog = [&](const std::vector<const model::Person*>& persons) {
    asked = persons.size();
    return std::optional<std::vector<std::string>>(tiers);
  };
  auto rep = convert::convert(src, sample("legal500_blank.docx"), out, dialog);
  EXPECT_EQ(asked, n);
  EXPECT_EQ(rep.direction, "Chambers  →  Legal 500");
  EXPECT_TRUE(has_line(rep.warnings, "Lawyers: categories were assigned during conversion"));
  expect_sound_package(out);
  expect_picture_travelled(src, out);
  auto b = read_form(out);
  EXPECT_EQ(b.firm.name, a.firm.name);
  // Lawyers are spread over three lists, so their sum must equal the source's count: none dropped,
  // none placed twice.
  EXPECT_EQ(b.lawyers.leading_individuals.size() + b.lawyers.next_gen.size() + b.lawyers.rising_stars.size(), n);
  ASSERT_FALSE(b.lawyers.next_gen.empty());
  // Source lawyer 1 was the first to get "next_gen" and lawyer 2 the first to get "rising", so
  // finding them at the head of their lists shows that answers are matched by position and order
  // is kept.
  EXPECT_EQ(b.lawyers.next_gen[0].name, a.lawyers.leading_individuals[1].name);
  ASSERT_FALSE(b.lawyers.rising_stars.empty());
  EXPECT_EQ(b.lawyers.rising_stars[0].name, a.lawyers.leading_individuals[2].name);
  EXPECT_EQ(b.matters_publishable.size(), a.matters_publishable.size());
  EXPECT_EQ(b.clients.publishable.size(), a.clients.publishable.size());
}

TEST(EndToEnd, CancelledDialogWritesNothing) {
  auto dir = test::temp_dir();
  auto out = dir + "/out.docx";
  // An optional without a value means the user cancelled; an optional holding an empty list would
  // be an answer.
  auto cancel = [](const std::vector<const model::Person*>&) { return std::optional<std::vector<std::string>>(); };
  EXPECT_THROW(convert::convert(sample("chambers_filled.docx"), sample("legal500_blank.docx"), out, cancel),
               Cancelled);
  // The tier dialog is the fourth argument and the ranked dialog the fifth, so {} leaves the
  // former unset for this direction.
  EXPECT_THROW(convert::convert(sample("legal500_filled.docx"), sample("chambers_blank.docx"), out, {}, cancel),
               Cancelled);
  // Both runs were given the same path, so one look covers both cancellations.
  EXPECT_FALSE(stdfs::exists(out));
}

TEST(EndToEnd, Legal500ToChambersWithRanked) {
  auto dir = test::temp_dir();
  auto src = sample("legal500_filled.docx");
  auto out = dir + "/out.docx";
  auto a = read_form(src);
  std::vector<std::string> labels;
  auto dialog = [&](const std::vector<const model::Person*>& persons) {
    std::vector<std::string> ans;
    for (auto* p : persons) {
      // The label is optional; "?" keeps labels at one entry per person even when it is absent.
      labels.push_back(p->tier_label.value_or("?"));
      // Uses the size before the push: 0 gives "Y", 1 gives "N", 2 gives "Y", and so on.
      ans.push_back(ans.size() % 2 ? "N" : "Y");
    }
    return std::optional<std::vector<std::string>>(ans);
  };
  auto rep = convert::convert(src, sample("chambers_blank.docx"), out, {}, dialog);
  EXPECT_EQ(rep.direction, "Legal 500  →  Chambers");
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "Leading partner");
  // With no rising stars in the source the label is compared with itself and the check has no
  // effect; otherwise the last person offered must be an associate.
  EXPECT_EQ(labels.back(), a.lawyers.rising_stars.empty() ? labels.back() : "Leading associate");
  // The note is expected only when the source holds such feedback.
  if (!a.department.rankings_feedback.empty()) {
    EXPECT_EQ(rep.warnings.back(), "Legal 500 feedback on rankings/commentary was written to Chambers C2.");
  }
  expect_sound_package(out);
  auto b = read_form(out);
  EXPECT_EQ(b.firm.name, a.firm.name);
  // labels grew by one for each person offered, so this asks for one Chambers lawyer per person.
  ASSERT_EQ(b.lawyers.leading_individuals.size(), labels.size());
  EXPECT_EQ(b.lawyers.leading_individuals[0].ch_ranked, "Y");
  EXPECT_EQ(b.lawyers.leading_individuals[1].ch_ranked, "N");
  // Press links found in the Legal 500 descriptions arrive in D9.
  ASSERT_EQ(b.matters_publishable.size(), a.matters_publishable.size());
  int moved = 0;
  for (size_t i = 0; i < a.matters_publishable.size(); ++i) {
    const auto& url_lines = a.matters_publishable[i].other_info;
    if (url_lines.empty()) continue;
    ++moved;
    // Keeps the first line: "a\nb" gives "a". With no line break find() returns npos and substr
    // takes the whole string.
    std::string first_url = url_lines.substr(0, url_lines.find('\n'));
    // Searched for inside the field, since the output may hold other text around the link.
    EXPECT_NE(b.matters_publishable[i].other_info.find(first_url), std::string::npos) << first_url;
  }
  // Without a count the loop would pass even if it had skipped all matters for having no links.
  EXPECT_GT(moved, 0);
}

TEST(EndToEnd, OlderAndFlattenedLegal500IntoChambersAndBack) {
  auto dir = test::temp_dir();
  for (const char* src_name : {"legal500_old_filled.docx", "legal500_flat_filled.docx"}) {
    auto out = dir + "/" + std::string(src_name) + ".out.docx";
    // No dialogs are passed, so this also covers a conversion that gets no answers about lawyers.
    auto rep = convert::convert(sample(src_name), sample("chambers_blank.docx"), out);
    EXPECT_EQ(rep.direction, "Legal 500  →  Chambers") << src_name;
    auto a = read_form(sample(src_name)), b = read_form(out);
    EXPECT_FALSE(a.firm.name.empty()) << src_name;
    EXPECT_EQ(b.firm.name, a.firm.name) << src_name;
    // Legal 500 lawyers sit in several lists, Chambers has one; all_lawyers gives the total that
    // the single list must reach.
    EXPECT_EQ(b.lawyers.leading_individuals.size(), model::all_lawyers(a).size()) << src_name;
    expect_sound_package(out);
  }
  // The way back, with the older form as the target.
  auto out = dir + "/old_target.docx";
  auto rep = convert::convert(sample("chambers_filled.docx"), sample("legal500_old_blank.docx"), out);
  EXPECT_EQ(rep.direction, "Chambers  →  Legal 500");
  auto a = read_form(sample("chambers_filled.docx")), b = read_form(out);
  EXPECT_EQ(b.firm.name, a.firm.name);
  EXPECT_EQ(model::all_lawyers(b).size(), model::all_lawyers(a).size());
  expect_sound_package(out);
}

TEST(EndToEnd, TargetAlreadyFilledIsDescribed) {
  docx_io::Document filled(sample("chambers_filled.docx"));
  auto items = target_existing_data(filled, "chambers");
  // A filled target gives a list, a blank one gives none; the pointer-like result must be tested
  // before it is used.
  ASSERT_TRUE(items);
  EXPECT_EQ(items->front().rfind("submitted by: ", 0), 0u);
  docx_io::Document blank(sample("chambers_blank.docx"));
  EXPECT_FALSE(target_existing_data(blank, "chambers"));
}

TEST(EndToEnd, ShortAnswerListsNeitherDropNorDuplicateLawyers) {
  auto dir = test::temp_dir();
  auto a = read_form(sample("chambers_filled.docx"));
  // Builds a dialog that returns a single answer however many persons it is shown. The pointer is
  // captured by value, so the lambda remains usable after one() has returned.
  auto one = [](const char* answer) {
    return [answer](const std::vector<const model::Person*>&) {
      return std::optional<std::vector<std::string>>(std::vector<std::string>{answer});
    };
  };
  auto out = dir + "/tiers.docx";
  // One answer for n lawyers: the first becomes a rising star, the other n - 1 fall back to
  // leading, and next_gen stays empty.
  convert::convert(sample("chambers_filled.docx"), sample("legal500_blank.docx"), out, one("rising"));
  auto b = read_form(out);
  ASSERT_EQ(b.lawyers.rising_stars.size(), 1u);
  EXPECT_EQ(b.lawyers.rising_stars[0].name, a.lawyers.leading_individuals[0].name);
  EXPECT_EQ(b.lawyers.leading_individuals.size() + 1, a.lawyers.leading_individuals.size());
  EXPECT_TRUE(b.lawyers.next_gen.empty());

  auto ranked_out = dir + "/ranked.docx";
  auto l = read_form(sample("legal500_filled.docx"));
  // The same short list for the ranked question: all lawyers still arrive, and the single "Y" goes
  // to the first.
  convert::convert(sample("legal500_filled.docx"), sample("chambers_blank.docx"), ranked_out, {}, one("Y"));
  auto c = read_form(ranked_out);
  ASSERT_EQ(c.lawyers.leading_individuals.size(), model::all_lawyers(l).size());
  EXPECT_EQ(c.lawyers.leading_individuals[0].ch_ranked, "Y");
}

// Older-form outputs as they print: no page break right after another (an empty page), one
// "Additional information:" label per description, and carried links keep a style to show by.
TEST(EndToEnd, OlderFormOutputsPrintCleanly) {
  auto dir = test::temp_dir();
  for (const char* src : {"chambers_filled.docx", "legal500_filled.docx"}) {
    SCOPED_TRACE(src);
    auto out = dir + "/" + src;
    convert::convert(sample(src), sample("legal500_old_blank.docx"), out);
    docx_io::Document doc(out);
    // True for a paragraph that has no text and holds a page break. A paragraph with words beside
    // its break prints something, so it does not count.
    auto page_break_only = [](docx_io::Node n) {
      if (!docx_io::is(n, "w:p") || !docx_io::body_text(n).empty()) return false;
      // w:br is also used for plain line breaks, so the type is checked. value() returns a C
      // string; the string_view makes the comparison one of text rather than of addresses.
      for (auto br : docx_io::iter(n, "w:br"))
        if (std::string_view(br.attribute("w:type").value()) == "page") return true;
      return false;
    };
    docx_io::Node prev;
    // Looks at neighbouring children of the body. Since prev takes any node, a table or a line of
    // text between two breaks keeps them from counting as a pair.
    for (auto n = doc.body.first_child(); n; n = n.next_sibling()) {
      EXPECT_FALSE(page_break_only(prev) && page_break_only(n)) << "two page breaks in a row";
      prev = n;
    }
    // Labels are counted anew for each cell, so several descriptions may each have one while a
    // second in the same cell fails.
    for (auto tc : docx_io::iter(doc.body, "w:tc")) {
      int labels = 0;
      for (auto p : docx_io::children(tc, "w:p"))
        labels += docx_io::para_text_with_breaks(p).rfind("Additional information:", 0) == 0;
      EXPECT_LE(labels, 1) << docx_io::cell_text(tc);
    }
    bool styled = false;
    for (auto s : docx_io::iter(doc.body, "w:rStyle"))
      styled = styled || std::string_view(s.attribute("w:val").value()) == "Hyperlink";
    // Both sources have to yield at least one styled link, or the definition checked next would
    // prove nothing.
    ASSERT_TRUE(styled);
    // A run that names a style missing from styles.xml gets no formatting from it, so the
    // definition has to be in the package as well.
    EXPECT_NE(doc.part("word/styles.xml")->find("w:styleId=\"Hyperlink\""), std::string::npos);
  }
}
