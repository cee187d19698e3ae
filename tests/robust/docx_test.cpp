// Hostile Word packages: every reader, a writer and the driver finish, lose nothing
// that can be kept, and never write a part Word would refuse.
#include "chambers/chambers.h"
#include "convert/detect.h"
#include "convert/driver.h"
#include "docx_io/element.h"
#include "docx_io/package.h"
#include "docx_io/rich.h"
#include "hostile.h"
#include "legal500/layout.h"
#include "legal500/legal500.h"
#include "legal500_flat/legal500_flat.h"
#include "legal500_old/legal500_old.h"
#include "model/model.h"
#include "support/support.h"
#include "util/text.h"

#include <gtest/gtest.h>

using namespace qv;
using docx_io::Document;

namespace {

// The tests take the expected format from the untouched sample, so a form added here needs no
// format name beside it.
const char* const kFilled[] = {"chambers_filled.docx", "legal500_filled.docx", "legal500_old_filled.docx",
                               "legal500_flat_filled.docx"};

// Detection, every reader, the coverage checks, and the model written into the blank
// of the other directory, saved and reopened. Returns the detected format.
std::string through_everything(const std::string& path, const std::string& dir) {
  Document doc(path);
  // An unrecognised document gives an empty string and takes the non-chambers path below; the
  // failure then shows in the caller's comparison of the returned format.
  std::string fmt = convert::detect_format(doc).value_or("");
  auto c = chambers::read(doc);
  auto l = convert::l500_read(doc);
  (void)legal500::read(doc);
  (void)legal500::read_layout(doc);
  (void)legal500_flat::read(doc);
  auto o = legal500_old::read(doc);
  (void)convert::target_existing_data(doc, "chambers");
  (void)convert::target_existing_data(doc, "legal500");
  (void)chambers::template_coverage(doc);
  (void)legal500_old::matter_coverage(doc);

  std::vector<std::string> report;
  (void)o;
  // The older and flat layouts go through l as well, since only the exact value "chambers" selects
  // c.
  const model::Model& m = fmt == "chambers" ? c : l;
  // The target is the opposite form: a chambers source fills the legal500 blank, and any other
  // result, an empty format included, fills the chambers blank.
  Document tgt(robust::sample(fmt == "chambers" ? "legal500_blank.docx" : "chambers_blank.docx"));
  if (fmt == "chambers")
    convert::l500_write(tgt, m, report);
  else
    chambers::write(tgt, m, report);
  tgt.save(dir + "/written.docx");
  // Reopening parses what was just written, so a main part that is no longer well-formed XML
  // throws here and fails the calling test.
  Document again(dir + "/written.docx");
  return fmt;
}

// Holds when sanitizing changes nothing, so the check uses the same notion of valid UTF-8 as
// text::sanitize_utf8 itself.
bool valid_utf8(const std::string& s) { return text::sanitize_utf8(s) == s; }

}  // namespace

TEST(HostileDocx, DeepNestingInsideACellPassesEveryReader) {
  auto dir = test::temp_dir();
  for (const char* name : kFilled) {
    SCOPED_TRACE(name);
    // Expected value for the padded copies: nesting inside an answer must not change which form is
    // detected.
    std::string fmt = convert::detect_format(Document(robust::sample(name))).value_or("");
    // Close to the depth limit: nested tables, then nested controls, inside one answer cell.
    std::string deep_tables = robust::nested_tables(120, test::para("deep")) + "<w:p/>";
    std::string deep_sdts;
    // Each pass adds two element levels, so 180 controls give 360, the same depth as 120 tables at
    // three levels each (tbl, tr, tc). Changing one count without the other makes the two inputs
    // unequal.
    for (int i = 0; i < 180; ++i) deep_sdts = "<w:sdt><w:sdtContent>" + deep_sdts;
    deep_sdts += test::para("deep");
    for (int i = 0; i < 180; ++i) deep_sdts += "</w:sdtContent></w:sdt>";
    // The markup lands right before the cell's end tag, and a cell has to end with a paragraph, so
    // a control or table cannot be the last thing inserted.
    deep_sdts += "<w:p/>";
    for (const std::string& inner : {deep_tables, deep_sdts}) {
      auto path = robust::edited_sample(name, dir + "/deep.docx",
                                        [&](const std::string& d) { return robust::into_first_cell(d, inner); });
      EXPECT_EQ(through_everything(path, dir), fmt);
    }
  }
}

TEST(HostileDocx, NestingPastTheLimitIsAClearError) {
  auto dir = test::temp_dir();
  // 200 tables at three levels each make 600 nested elements, against the 360 that the test above
  // expects to pass.
  auto path = robust::edited_sample("chambers_filled.docx", dir + "/deeper.docx", [](const std::string& d) {
    return robust::into_first_cell(d, robust::nested_tables(200, "<w:p/>") + "<w:p/>");
  });
  try {
    // The constructor itself has to refuse the file, before any reader gets to walk the tree.
    Document doc(path);
    FAIL() << "opened";
  } catch (const docx_io::PackageError& e) {
    EXPECT_EQ(e.kind(), docx_io::PackageErrorKind::TooLarge);
  }
  try {
    // The same refusal seen from the driver: it has to arrive as a ConvertError that names the
    // source side, and not as a bare PackageError.
    convert::convert(path, robust::sample("legal500_blank.docx"), dir + "/out.docx");
    FAIL() << "converted";
  } catch (const convert::ConvertError& e) {
    EXPECT_EQ(e.what(), convert::too_large_message("SOURCE"));
  }
  // A refused source must leave nothing behind under the output name.
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.docx"));
}

TEST(HostileDocx, TenThousandTablesFinish) {
  auto dir = test::temp_dir();
  // Small tables that look like the forms' own: labels every reader looks for.
  std::string many;
  const char* labels[] = {"Client name", "Lead lawyer", "Name", "Matter description", "Publishable matter"};
  // The labels repeat every five tables, so each occurs 2000 times; table 7, for example, pairs
  // "Name" with "value 7". Numbered values keep the first rows distinct.
  for (int i = 0; i < 10000; ++i)
    many += test::table({{labels[i % 5], "value " + std::to_string(i)}, {"Industry", "x"}}) + "<w:p/>";
  for (const char* name : kFilled) {
    SCOPED_TRACE(name);
    std::string fmt = convert::detect_format(Document(robust::sample(name))).value_or("");
    auto path = robust::edited_sample(name, dir + "/many.docx",
                                      [&](const std::string& d) { return robust::before_body_end(d, many); });
    EXPECT_EQ(through_everything(path, dir), fmt);
  }
  // As the target: the writers search it for their tables.
  for (const char* blank : {"chambers_blank.docx", "legal500_blank.docx", "legal500_old_blank.docx"}) {
    SCOPED_TRACE(blank);
    auto path = robust::edited_sample(blank, dir + "/target.docx",
                                      [&](const std::string& d) { return robust::before_body_end(d, many); });
    // The source has to come from the other directory than the blank, so only the chambers blank
    // gets a legal500 source.
    std::string source = std::string(blank) == "chambers_blank.docx" ? "legal500_filled.docx" : "chambers_filled.docx";
    auto rec = convert::convert(robust::sample(source), path, dir + "/out.docx");
    EXPECT_EQ(rec.output_path, dir + "/out.docx");
    Document out(dir + "/out.docx");
    // A lower bound, because the form's own tables are counted along with the 10000 added ones.
    EXPECT_GE(docx_io::iter_tables(out.body).size(), 10000u);
  }
}

TEST(HostileDocx, InvalidUtf8NeverReachesAWrittenPart) {
  auto dir = test::temp_dir();
  // A lone continuation byte, a cut two-byte and a cut three-byte sequence, an encoded surrogate.
  const std::string bad = "Kestrel\x80 Whitlow\xc3 Sp.k.\xe2\x82\xed\xa0\x80";
  auto path = robust::edited_sample("chambers_filled.docx", dir + "/bad.docx", [&](std::string d) {
    // 21 is the length of the firm name in bytes. Should the sample lose that name, find returns
    // npos and replace throws, so the test cannot pass on unbroken input.
    d.replace(d.find("Kestrel Whitlow Sp.k."), 21, bad);
    // ... and in attribute values: a run font and a control's alias.
    size_t rpr = d.find("<w:rPr>");
    // The offset 7 is the length of the rPr start tag, which makes the font the first child. The
    // literal is split after \xff because the a that follows is a hex digit and would be read as
    // part of the escape.
    d.insert(rpr + 7, "<w:rFonts w:ascii=\"Ari\xff" "al\"/>");
    return d;
  });

  Document doc(path);
  std::string bytes = doc.to_xml_bytes();
  EXPECT_TRUE(valid_utf8(bytes));
  // Only the broken bytes go: the letters, spaces and dots around them close up to the original
  // name.
  EXPECT_NE(bytes.find("Kestrel Whitlow Sp.k."), std::string::npos);
  EXPECT_NE(bytes.find("w:ascii=\"Arial\""), std::string::npos);
  doc.save(dir + "/saved.docx");
  Document again(dir + "/saved.docx");
  // Cleaning has to be stable: a second load and serialization changes nothing more.
  EXPECT_EQ(again.to_xml_bytes(), bytes);

  // Through a conversion: the firm name arrives without the broken bytes.
  convert::convert(path, robust::sample("legal500_blank.docx"), dir + "/out.docx");
  // Other entries, such as pictures, may hold arbitrary bytes. The length test comes first because
  // size() - 4 is unsigned and would wrap for a shorter name.
  for (const auto& [entry, data] : test::read_zip(dir + "/out.docx"))
    if (entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".xml") == 0) {
      EXPECT_TRUE(valid_utf8(data)) << entry;
    }
  Document out(dir + "/out.docx");
  EXPECT_EQ(legal500::read(out).firm.name, "Kestrel Whitlow Sp.k.");

  // A part that is UTF-8 throughout, where only a character reference decodes to a surrogate.
  auto ref_path = robust::edited_sample("chambers_filled.docx", dir + "/ref.docx", [&](std::string d) {
    // The reference is plain ASCII in the file, so a check of the raw bytes finds nothing. Encoded
    // after parsing, D800 would become ED A0 80, the same bytes that end the bad string above.
    d.replace(d.find("Kestrel Whitlow Sp.k."), 21, "Kestrel&#xD800; Whitlow Sp.k.");
    return d;
  });
  Document with_ref(ref_path);
  EXPECT_TRUE(valid_utf8(with_ref.to_xml_bytes()));
  EXPECT_EQ(chambers::read(with_ref).firm.name, "Kestrel Whitlow Sp.k.");

  // A model value with broken bytes, as a writer receives it.
  model::Model m = chambers::read(doc);
  // Set directly on the model, the value bypasses the parser, so the writing side has to clean it.
  m.firm.name = bad;
  Document tgt(robust::sample("chambers_blank.docx"));
  std::vector<std::string> report;
  chambers::write(tgt, m, report);
  tgt.save(dir + "/written.docx");
  Document written(dir + "/written.docx");
  EXPECT_TRUE(valid_utf8(written.to_xml_bytes()));
  EXPECT_EQ(chambers::read(written).firm.name, "Kestrel Whitlow Sp.k.");
}

TEST(HostileDocx, PictureTargetsStayInsideThePackage) {
  auto dir = test::temp_dir();
  // The length is given because the data contains zero bytes; built from the bare literal, the
  // string would stop at the first of them.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  auto blip = [](const char* id) {
    return std::string("<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"") +
           id + "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
  };
  auto rel = [](const char* id, const char* target) {
    return std::string("<Relationship Id=\"") + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"" + target +
           "\"/>";
  };
  // Relative targets start from word/, the folder of the main part, and a leading slash starts
  // from the package root. "../word/media/a.png" thus leads back to the picture, while
  // "../../../etc/a.png" climbs above the root.
  struct Case {
    const char* target;
    bool carried;
  } cases[] = {
      {"media/a.png", true},
      {"/word/media/a.png", true},
      {"media/../media/a.png", true},
      {"../word/media/a.png", true},
      {"../../../etc/a.png", false},
      {"/../../a.png", false},
      {"../secret.png", false},  // a part outside word/ that is not a picture of the document
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto path = test::make_docx(dir, "pic.docx", "<w:p>" + blip("rIdP") + "</w:p>",
                                {{"word/media/a.png", png}}, rel("rIdP", c.target));
    Document src(path);
    docx_io::set_image_source(src);
    auto rich = docx_io::cell_paragraphs(src.body, src.rels);
    // The target is opened from the same file, so it already holds media/a.png before anything is
    // carried over.
    Document tgt(path);
    docx_io::set_cell_rich(tgt.body, rich);
    tgt.save(dir + "/pic_out.docx");
    Document out(dir + "/pic_out.docx");
    size_t pictures = 0;
    // Only parts named with the qvimg prefix count as carried, which keeps the a.png already in
    // the target out of the sum. The bytes must match too.
    for (const auto& name : out.part_names())
      if (name.rfind("word/media/qvimg", 0) == 0 && *out.part(name) == png) ++pictures;
    EXPECT_EQ(pictures, c.carried ? 1u : 0u);
    // The _qvimg attribute is not part of the document format and must not remain on a saved
    // picture, carried or not.
    for (auto b : docx_io::iter(out.body, "a:blip")) EXPECT_FALSE(b.attribute("_qvimg"));
  }
}
