/*
 * Checks that formatted content can be lifted out of one Word package and placed in another
 * without dangling references. A capture turns a cell or control into a RichText, in which
 * relationship ids, valid only inside their own package, are replaced by QV_URL and QV_IMG marker
 * attributes. Placing copies those paragraphs into a target, and after saving, the markers have
 * become relationships and media parts of that target. The image source must be set before a
 * capture, since picture bytes are taken from it. Most package tests save and reopen the result;
 * link modes, controls and press links are checked on in-memory fragments.
 */
#include "docx_io/format.h"
#include "docx_io/package.h"
#include "docx_io/rich.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "opc/xml.h"
#include "fragment.h"
#include "support/office.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qv::docx_io;
using qv::test::Fragment;

namespace {

// Two digits give one byte, and a last odd digit is ignored: "abc" yields the single byte 0xab.
// Bytes are appended one by one, so zero bytes do not cut the string short. A pair that does not
// start with a hex digit makes std::stoi throw.
std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

// The same bytes go into the source packages and are compared with the media parts of the saved
// target, so a picture must arrive unchanged.
const std::string kPng = unhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154789c63f8cfc0000003010100c9fe"
    "92ef0000000049454e44ae426082");

const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The target goes into the XML as it stands, so the caller must escape it: source_rels writes
// "&amp;b=2", which reads back as "&b=2". External targets lie outside the package and need
// TargetMode, or they would be taken for part names.
std::string rel(const std::string& id, const std::string& type, const std::string& target, bool external = false) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + type + "\" Target=\"" + target + "\"" +
         (external ? " TargetMode=\"External\"" : "") + "/>";
}

// xml:space="preserve" keeps the outer spaces of runs such as " and ", on which the joined
// paragraph texts depend. The text is not escaped here.
std::string run(const std::string& text, const std::string& rpr = "") {
  return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
         "</w:t></w:r>";
}

// A num_id of 0 means the paragraph has no numbering, which is how source_cell makes a paragraph
// that only looks like a list item.
std::string list_item(const std::string& text, int level, int num_id = 3) {
  return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" +
         std::to_string(num_id) + "\"/></w:numPr></w:pPr>" + run(text) + "</w:p>";
}

// The caller chooses how the picture is referenced: r:embed for a part of the package, r:link for
// a file outside it. The inner markup lands inside a:blip, where an SVG variant is declared.
std::string picture(const std::string& blip_attrs, const std::string& blip_inner = "") {
  return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"95250\" "
         "cy=\"95250\"/><wp:docPr id=\"1\" name=\"Picture 1\"/><a:graphic><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"1\" "
         "name=\"dot.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip " +
         blip_attrs + ">" + blip_inner +
         "</a:blip><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
         "<a:ext cx=\"95250\" cy=\"95250\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
         "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// A cell with formatting, a two-level list, a link, a picture, and references that cannot travel.
std::string source_cell() {
  return "<w:tbl><w:tr><w:tc>"
         "<w:p><w:pPr><w:shd w:val=\"clear\" w:fill=\"FFFF00\"/></w:pPr>" +
         run("Bold", "<w:b/>") + run(" and ") + run("Red", "<w:color w:val=\"FF0000\"/>") +
         run(" Lit", "<w:color w:val=\"0000FF\"/><w:highlight w:val=\"yellow\"/><w:shd w:fill=\"00FF00\"/>") +
         "</w:p>" + list_item("Item one", 0) + list_item("Sub item", 1) +
         "<w:p>" + run("See ") + "<w:hyperlink r:id=\"rIdL\" w:history=\"1\">" +
         run("the deal", "<w:rStyle w:val=\"Hyperlink\"/>") + "</w:hyperlink>" +
         "<w:r><w:footnoteReference w:id=\"1\"/></w:r><w:commentRangeStart w:id=\"0\"/>" + run(" noted ") +
         "<w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r>"
         "<w:hyperlink r:id=\"rIdM\">" + run("mail us") + "</w:hyperlink></w:p>"
         "<w:p>" +
         picture("r:embed=\"rIdI\"",
                 "<a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip "
                 "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" r:embed=\"rIdS\"/>"
                 "</a:ext></a:extLst>") +
         "</w:p>" + list_item("Not a list", 0, 0) +
         "<w:p>" + picture("r:link=\"rIdX\"") +
         "<w:r><w:drawing><wp:inline><wp:extent cx=\"1\" cy=\"1\"/><wp:docPr id=\"5\" name=\"Chart\"/><a:graphic>"
         "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
         "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rIdC\"/></a:graphicData>"
         "</a:graphic></wp:inline></w:drawing></w:r>" +
         run("after chart") + "</w:p></w:tc></w:tr></w:tbl>";
}

// These ids pair with the references in source_cell. The link, the mail link and the linked
// picture are external; the embedded picture, its SVG variant and the chart point to parts inside
// the package.
std::string source_rels() {
  return rel("rIdL", "hyperlink", "https://example.com/deal?a=1&amp;b=2", true) +
         rel("rIdM", "hyperlink", "mailto:bd@firm.example", true) + rel("rIdI", "image", "media/image1.png") +
         rel("rIdS", "image", "media/image2.svg") + rel("rIdX", "image", "file:///C:/pic.png", true) +
         rel("rIdC", "chart", "charts/chart1.xml");
}

// Offers two kinds of place to fill: a cell that already holds "old", and a block control tagged
// "desc" that still shows its placeholder prompt.
std::string target_body() {
  return std::string("<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"9000\"/>"
         "</w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"9000\" w:type=\"dxa\"/></w:tcPr>") +
         "<w:p>" + run("old") + "</w:p></w:tc></w:tr></w:tbl>"
         "<w:sdt><w:sdtPr><w:id w:val=\"42\"/><w:tag w:val=\"desc\"/><w:showingPlcHdr/></w:sdtPr><w:sdtContent>"
         "<w:p>" + run("Click or tap here to enter text.", "<w:rStyle w:val=\"PlaceholderText\"/>") +
         "</w:p></w:sdtContent></w:sdt>";
}

// The mode is empty for an internal relationship, because pugixml gives an empty string for a
// missing attribute.
struct RelEntry {
  std::string type, target, mode;
};

// Parses the relationships part itself because the test needs each entry's type and mode, while a
// Rels map gives only the target for an id. The values are copied into strings, so they outlive
// the local XML document.
std::map<std::string, RelEntry> rel_entries(const Document& doc) {
  std::map<std::string, RelEntry> out;
  pugi::xml_document d;
  qv::xml::parse(d, *doc.part(MAIN_RELS));
  for (Node r : d.document_element().children())
    out[r.attribute("Id").value()] = {r.attribute("Type").value(), r.attribute("Target").value(),
                                      r.attribute("TargetMode").value()};
  return out;
}

std::vector<std::string> texts(const RichText& rich) {
  std::vector<std::string> out;
  for (Node p : rich.paragraphs) out.push_back(para_text_with_breaks(p));
  return out;
}

bool any_attr_named(Node root, const char* name) {
  for (Node e : iter_all(root))
    if (e.attribute(name)) return true;
  return false;
}

}  // namespace

TEST(RichTransfer, CellIntoCellAndControlOfAnotherPackage) {
  auto dir = qv::test::temp_dir();
  auto src_path = qv::test::make_docx(
      dir, "source.docx", source_cell(),
      {{"word/media/image1.png", kPng}, {"word/media/image2.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"}},
      source_rels());
  auto tgt_path = qv::test::make_docx(dir, "target.docx", target_body());

  RichText rich;
  {
    // The source lives only in this block, so everything checked or placed afterwards must be held
    // by the RichText itself.
    Document src(src_path);
    set_image_source(src);
    rich = cell_paragraphs(src.body.first_element_by_path("w:tbl/w:tr/w:tc"), src.rels);
  }
  EXPECT_EQ(settings().img_src, nullptr);  // the closed source is no longer the image source

  // What was captured
  ASSERT_EQ(rich.paragraphs.size(), 7u);
  // List markers become text: level 0 gives a bullet and level 1 puts four spaces before it. The
  // picture-only paragraph reads as an empty string but still counts as one of the seven.
  EXPECT_EQ(texts(rich), (std::vector<std::string>{"Bold and Red Lit", "\u2022 Item one", "    \u2022 Sub item",
                                                   "See the deal noted mail us", "", "Not a list", "after chart"}));
  Node first = rich.paragraphs[0];
  // Bold and text colour survive. The highlight, the run shading and the paragraph's yellow
  // shading are all dropped.
  EXPECT_TRUE(first.first_element_by_path("w:r/w:rPr/w:b"));
  EXPECT_STREQ(iter(first, "w:color")[0].attribute("w:val").value(), "FF0000");
  EXPECT_STREQ(iter(first, "w:color")[1].attribute("w:val").value(), "0000FF");
  EXPECT_TRUE(iter(first, "w:highlight").empty());
  EXPECT_TRUE(iter(first, "w:shd").empty());
  EXPECT_TRUE(rich.paragraphs[5].first_element_by_path("w:pPr/w:numPr"));  // numbering instance 0: not a list
  // An id such as rIdI means nothing in another package, or could name something else there, so no
  // reference attribute may remain after a capture.
  for (Node p : rich.paragraphs) {
    EXPECT_FALSE(any_attr_named(p, "r:id"));
    EXPECT_FALSE(any_attr_named(p, "r:embed"));
    EXPECT_FALSE(any_attr_named(p, "r:link"));
  }
  auto links = iter(rich.paragraphs[3], "w:hyperlink");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_STREQ(links[0].attribute(QV_URL).value(), "https://example.com/deal?a=1&b=2");
  EXPECT_STREQ(links[1].attribute(QV_URL).value(), "mailto:bd@firm.example");  // mail links stay clickable
  EXPECT_TRUE(iter(rich.paragraphs[3], "w:footnoteReference").empty());
  EXPECT_TRUE(iter(rich.paragraphs[3], "w:commentReference").empty());
  for (Node e : iter_all(rich.paragraphs[4]))  // SVG variant gone, bitmap kept
    EXPECT_EQ(std::string_view(e.name()).find("svgBlip"), std::string_view::npos);
  // The extension list itself stays in the picture, but emptied of its entry.
  EXPECT_TRUE(iter(rich.paragraphs[4], "a:extLst").at(0).children().begin() == iter(rich.paragraphs[4], "a:extLst").at(0).children().end());
  EXPECT_EQ(iter(rich.paragraphs[4], "a:blip").size(), 1u);
  EXPECT_TRUE(iter(rich.paragraphs[6], "w:drawing").size() == 1u);  // the chart went, the linked picture's frame stays

  // Placed twice into another package, saved, reopened
  auto out_path = dir + "/out.docx";
  {
    Document tgt(tgt_path);
    Node cell = tgt.body.first_element_by_path("w:tbl/w:tr/w:tc");
    // The scope covers both placements, and the font it names must show up as w:rFonts on the
    // placed runs.
    ActiveFontScope font("Calibri");
    // The same RichText is placed twice, so the first placement must leave it fit for use again.
    set_cell_rich(cell, rich);
    set_sdt_rich(find_sdt_by_tag(tgt.body, "desc"), rich);
    EXPECT_FALSE(is_placeholder_shown(find_sdt_by_tag(tgt.body, "desc")));
    EXPECT_STREQ(cell.first_element_by_path("w:p/w:r/w:rPr/w:rFonts").attribute("w:ascii").value(), "Calibri");
    tgt.save(out_path);
  }
  Document out(out_path);
  // The two real list items became plain text lines, so only "Not a list" still carries w:numPr,
  // once in the cell and once in the control.
  EXPECT_EQ(iter(out.root, "w:numPr").size(), 2u);  // only the paragraph that was never a list, in each place
  EXPECT_TRUE(iter(out.root, "w:highlight").empty());
  EXPECT_FALSE(any_attr_named(out.root, QV_URL));
  EXPECT_FALSE(any_attr_named(out.root, QV_IMG));

  auto rels = rel_entries(out);
  int hyperlinks = 0, images = 0;
  for (Node e : iter_all(out.root))
    for (auto a : e.attributes()) {
      // Relationship references are the attributes with the r: prefix; the others are skipped.
      if (std::strncmp(a.name(), "r:", 2) != 0) continue;
      auto it = rels.find(a.value());
      // This has to be an ASSERT, because the lines below read through the iterator, which must
      // not be the end of the map.
      ASSERT_NE(it, rels.end()) << e.name() << " " << a.name() << "=" << a.value() << " does not resolve";
      if (is(e, "w:hyperlink")) {
        ++hyperlinks;
        EXPECT_EQ(it->second.type, std::string(kRel) + "hyperlink");
        EXPECT_EQ(it->second.mode, "External");
      } else {
        ++images;
        EXPECT_EQ(it->second.type, std::string(kRel) + "image");
        // The target is relative to the word folder, so the prefix is added to get the part name.
        EXPECT_EQ(*out.part("word/" + it->second.target), kPng);
      }
    }
  // Two links in two places make four. Images come to two because only the embedded picture keeps
  // a reference; the frame of the linked one has none.
  EXPECT_EQ(hyperlinks, 4);  // each place gets relationships of its own
  EXPECT_EQ(images, 2);
  EXPECT_TRUE(out.part("word/media/qvimg1.png"));
  EXPECT_TRUE(out.part("word/media/qvimg2.png"));
  EXPECT_NE(out.part(CONTENT_TYPES)->find("Extension=\"png\" ContentType=\"image/png\""), std::string::npos);

  auto bullets = iter(out.root, "w:t");
  // Two list lines in each of two places give four. The search covers the whole text because the
  // bullet of "Sub item" comes after its indent.
  int bullet_lines = 0;
  for (Node t : bullets)
    if (std::string(t.text().get()).find("\u2022 ") != std::string::npos) ++bullet_lines;
  EXPECT_EQ(bullet_lines, 4);

  // Only opening the file needs LibreOffice, so the skip comes after the checks that can run
  // without it.
  if (!qv::test::office_available()) GTEST_SKIP() << "LibreOffice is not installed";
  std::string error;
  EXPECT_TRUE(qv::test::office_opens(out_path, &error)) << error;
}

// The picture's target starts with a slash, so it is resolved from the package root, unlike the
// relative targets used elsewhere here.
TEST(RichTransfer, VmlPictureDeclaresVmlNamespacesOnTarget) {
  auto dir = qv::test::temp_dir();
  auto src_path = qv::test::make_docx(
      dir, "vml.docx",
      "<w:p><w:r><w:pict><v:shape id=\"_x0000_i1025\" style=\"width:10pt;height:10pt\" type=\"#_x0000_t75\">"
      "<v:imagedata r:id=\"rIdV\" o:title=\"\"/></v:shape></w:pict></w:r>"
      // an embedded object: its preview travels, the object does not
      "<w:r><w:object><v:shape id=\"_x0000_i1026\" style=\"width:10pt;height:10pt\"><v:imagedata r:id=\"rIdV\"/>"
      "</v:shape><o:OLEObject Type=\"Embed\" ProgID=\"Excel.Sheet.12\" ShapeID=\"_x0000_i1026\" "
      "DrawAspect=\"Content\" ObjectID=\"_1\" r:id=\"rIdOle\"/></w:object></w:r></w:p>",
      {{"word/media/old.PNG", kPng}, {"word/embeddings/x.bin", "OLE"}},
      rel("rIdV", "image", "/word/media/old.PNG") + rel("rIdOle", "oleObject", "embeddings/x.bin"));
  // A target whose root declares no VML prefixes
  auto entries = qv::test::read_zip(qv::test::make_docx(dir, "plain.docx", "<w:p/>"));
  for (auto& [name, data] : entries)
    if (name == MAIN_PART)
      data = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document "
             "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body><w:p/>"
             "<w:sectPr/></w:body></w:document>";
  auto tgt_path = dir + "/novml.docx";
  // The ordinary package is unpacked, its main part is swapped for one that declares only the w
  // and r prefixes, and it is zipped again. Without that step the test could not show that the VML
  // declarations were added.
  qv::test::write_zip(tgt_path, entries);

  Document src(src_path);
  set_image_source(src);
  auto rich = cell_paragraphs(src.body, src.rels);
  ASSERT_EQ(rich.paragraphs.size(), 1u);
  Document tgt(tgt_path);
  set_cell_rich(tgt.body, rich);  // any element holding paragraphs
  tgt.save(dir + "/vml_out.docx");

  Document out(dir + "/vml_out.docx");
  std::string main = out.to_xml_bytes();
  // Cuts out just the start tag of the root, so a declaration further down in the document would
  // not satisfy the check.
  std::string root_tag = main.substr(0, main.find('>', main.find("<w:document")));
  for (const char* decl : {"xmlns:v=\"urn:schemas-microsoft-com:vml\"", "xmlns:o=\"urn:schemas-microsoft-com:office:office\"",
                           "xmlns:w10=\"urn:schemas-microsoft-com:office:word\""})
    EXPECT_NE(root_tag.find(decl), std::string::npos) << decl;
  Node img = out.root.first_element_by_path("w:body/w:p/w:r/w:pict/v:shape/v:imagedata");
  ASSERT_TRUE(img);
  EXPECT_EQ(out.rels.at(img.attribute("r:id").value()), "media/qvimg1.png");  // extension lower-cased
  EXPECT_EQ(*out.part("word/media/qvimg1.png"), kPng);
  EXPECT_TRUE(iter(out.root, "o:OLEObject").empty());
  auto previews = iter(out.root, "v:imagedata");
  // The pict and the object preview use the same source image, yet each gets a media part of its
  // own.
  ASSERT_EQ(previews.size(), 2u);
  EXPECT_EQ(out.rels.at(previews[1].attribute("r:id").value()), "media/qvimg2.png");
  EXPECT_FALSE(out.part("word/embeddings/x.bin"));
}

// Covers three broken references: a relationship whose part is absent, an embedded picture whose
// target is a web address, and a link id with no relationship. The link to a bookmark needs no
// relationship and must come through unchanged.
TEST(RichTransfer, UnresolvedPicturesAndLinksLeaveNoReference) {
  auto dir = qv::test::temp_dir();
  auto path = qv::test::make_docx(
      dir, "missing.docx",
      "<w:p>" + picture("r:embed=\"rIdGone\"") + picture("r:embed=\"rIdWeb\"") +
          "<w:hyperlink r:id=\"rIdNone\">" + run("plain now") + "</w:hyperlink><w:hyperlink w:anchor=\"bm\">" +
          run("inside") + "</w:hyperlink></w:p>",
      {}, rel("rIdGone", "image", "media/nothere.png") + rel("rIdWeb", "image", "https://example.com/x.png", true));
  Document src(path);
  set_image_source(src);
  auto rich = cell_paragraphs(src.body, src.rels);
  Node p = rich.paragraphs.at(0);
  EXPECT_FALSE(any_attr_named(p, "r:embed"));
  EXPECT_FALSE(any_attr_named(p, QV_IMG));
  // The pictures keep their a:blip elements even though neither has anything left to point to.
  EXPECT_EQ(iter(p, "a:blip").size(), 2u);
  auto links = iter(p, "w:hyperlink");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_FALSE(links[0].attribute(R_ID));
  EXPECT_FALSE(links[0].attribute(QV_URL));
  EXPECT_STREQ(links[1].attribute("w:anchor").value(), "bm");

  // A marker whose stash entry is unknown loses its marker and gets no reference.
  Node blip = iter(p, "a:blip")[0];
  blip.append_attribute(QV_IMG) = "qvimg-unknown";
  // The target is the source file opened again. The paragraph is copied in directly, without
  // set_cell_rich, so dealing with the stale marker is left to the save.
  Document tgt(path);
  tgt.body.prepend_copy(p);
  tgt.save(dir + "/out.docx");
  Document out(dir + "/out.docx");
  EXPECT_FALSE(any_attr_named(out.root, QV_IMG));
  // Looks only at the first paragraph, the one just added. The file's own paragraph after it still
  // has its r:embed attributes.
  EXPECT_FALSE(any_attr_named(out.root.child("w:body").first_child(), "r:embed"));
}

// Inline writes the address in brackets after the link text, and Drop keeps the text alone. A mail
// address is not written out in either mode, and "MAILTO:" in capitals still counts as one. The
// second link sits inside w:ins, so links below the paragraph's top level are covered too.
TEST(RichTransfer, LinkModes) {
  Fragment f("<w:tbl><w:tr><w:tc><w:p>" + run("Go ") + "<w:hyperlink r:id=\"rId1\">" + run("here", "<w:i/>") +
             "<w:proofErr w:type=\"spellStart\"/></w:hyperlink><w:ins><w:hyperlink r:id=\"rId1\">" + run(" again") +
             "</w:hyperlink></w:ins><w:hyperlink r:id=\"rId2\">" + run(" mail") + "</w:hyperlink></w:p>"
             "</w:tc></w:tr></w:tbl>");
  Rels rels = {{"rId1", "https://a.example"}, {"rId2", "MAILTO:x@y.z"}};
  struct Case {
    KeepUrls mode;
    const char* text;
  };
  for (auto c : {Case{KeepUrls::Inline, "Go here (https://a.example) again (https://a.example) mail"},
                 Case{KeepUrls::Drop, "Go here again mail"}}) {
    auto rich = cell_paragraphs(f.first("w:tc"), rels, c.mode);
    Node p = rich.paragraphs.at(0);
    EXPECT_EQ(para_text_with_breaks(p), c.text);
    EXPECT_TRUE(iter(p, "w:hyperlink").empty());
    // The italic run "here" is the only one in the source, so one w:i must remain once its link
    // element is gone.
    EXPECT_EQ(iter(p, "w:i").size(), 1u);  // lifted runs keep their look
  }
  // the source is never changed by a capture
  EXPECT_EQ(iter(f.body, "w:hyperlink").size(), 3u);
}

TEST(RichTransfer, ControlsAndPlaceholders) {
  Fragment f("<w:sdt><w:sdtPr><w:showingPlcHdr/></w:sdtPr><w:sdtContent><w:p>" + run("Click") +
             "</w:p></w:sdtContent></w:sdt>"
             "<w:sdt><w:sdtPr/><w:sdtContent><w:tr><w:tc><w:p>" + run("in cell") + "</w:p><w:p/></w:tc></w:tr>"
             "</w:sdtContent></w:sdt>"
             "<w:sdt><w:sdtPr/><w:sdtContent><w:tbl/></w:sdtContent></w:sdt>"
             "<w:p>" + run("Name: ") + "<w:sdt><w:sdtPr><w:showingPlcHdr/></w:sdtPr><w:sdtContent>" + run("Enter") +
             "</w:sdtContent></w:sdt></w:p>");
  // In document order: a control showing its placeholder, one wrapping a table row, one holding
  // only a table, and one inline in a paragraph.
  auto sdts = iter_sdts(f.body);
  // No value comes back for a placeholder, a null node or a control whose table has no cell. That
  // differs from a RichText without paragraphs.
  EXPECT_FALSE(sdt_paragraphs(sdts[0]));
  EXPECT_FALSE(sdt_paragraphs(Node()));
  EXPECT_FALSE(sdt_paragraphs(sdts[2]));
  auto cell = sdt_paragraphs(sdts[1]);
  ASSERT_TRUE(cell);
  EXPECT_EQ(texts(*cell), (std::vector<std::string>{"in cell", ""}));

  // Neither an empty RichText nor a missing one may wipe the prompt, and the prompt's own text
  // "Click" does not count as content.
  set_sdt_rich(sdts[0], RichText{});
  set_sdt_rich(sdts[0], std::nullopt);
  EXPECT_TRUE(is_placeholder_shown(sdts[0]));
  EXPECT_EQ(get_sdt_text(sdts[0]), "");

  set_sdt_rich(sdts[0], cell);
  EXPECT_FALSE(is_placeholder_shown(sdts[0]));
  EXPECT_EQ(cell_text(sdt_content(sdts[0])), "in cell");

  // An inline control takes the runs: paragraphs cannot nest.
  auto two = cell_paragraphs(sdt_content(sdts[1]).child("w:tr").child("w:tc"));
  set_sdt_rich(sdts[3], two);
  EXPECT_FALSE(sdt_content(sdts[3]).child("w:p"));
  // The two captured paragraphs, "in cell" and an empty one, are joined by a line break inside the
  // host paragraph, hence the "\n" at the end. The old prompt "Enter" is gone.
  EXPECT_EQ(para_text_with_breaks(f.body.child("w:p")), "Name: in cell\n");
}

// One row of the table test: the XML of the cell's paragraphs, the texts expected to stay as
// narrative, and the addresses expected in the link list, in order.
struct PressCase {
  const char* name;
  std::string paras;
  std::vector<std::string> narrative;
  std::vector<std::string> links;
};

TEST(PressLinks, Cases) {
  auto link = [](const std::string& id, const std::string& text) {
    return "<w:hyperlink r:id=\"" + id + "\">" + run(text) + "</w:hyperlink>";
  };
  auto p = [](const std::string& inner) { return "<w:p>" + inner + "</w:p>"; };
  const Rels rels = {{"rA", "https://news.example/a"}, {"rB", "https://news.example/b"}, {"rM", "mailto:m@x.y"}};
  const PressCase cases[] = {
      {"last paragraph only a link", p(run("We advised.")) + p(link("rA", "FT article")), {"We advised."},
       {"https://news.example/a"}},
      {"label and bare URL is link-only", p(run("Press coverage: https://x.example/1")), {}, {"https://x.example/1"}},
      {"label, URL and a sentence is narrative",
       p(run("Press: https://x.example/1 and a sentence")), {"Press: and a sentence"}, {"https://x.example/1"}},
      {"inline link keeps its text, URL after earlier ones",
       p(run("See https://x.example/0 here")) + p(run("Read ") + link("rB", "this") + run(" now")),
       {"See here", "Read this now"}, {"https://x.example/0", "https://news.example/b"}},
      {"trailing punctuation and repeats",
       p(run("https://x.example/1.")) + p(run("https://x.example/1;")) + p(link("rA", "a")) + p(link("rA", "b")),
       {}, {"https://x.example/1", "https://news.example/a"}},
      {"mail link is text", p(link("rM", "write to us")), {"write to us"}, {}},
      {"trailing empty paragraphs dropped, inner ones kept", p(run("one")) + p("") + p(run("two")) + p("") + p(run(" ")),
       {"one", "", "two"}, {}},
  };
  for (const auto& c : cases) {
    Fragment f("<w:tbl><w:tr><w:tc>" + c.paras + "</w:tc></w:tr></w:tbl>");
    auto got = extract_press_links(f.first("w:tc"), rels);
    EXPECT_EQ(texts(got.narrative), c.narrative) << c.name;
    EXPECT_EQ(got.links, c.links) << c.name;
    // Text taken from a link stays as plain runs, and this holds for mail links as well.
    for (Node n : got.narrative.paragraphs) EXPECT_TRUE(iter(n, "w:hyperlink").empty()) << c.name;
  }
  // A null cell gives an empty result, so a caller need not test for a missing cell first.
  auto none = extract_press_links(Node());
  EXPECT_TRUE(none.narrative.empty());
  EXPECT_TRUE(none.links.empty());

  // a control wrapping a cell yields the cell; list items become bullet lines
  Fragment f("<w:sdt><w:sdtPr/><w:sdtContent><w:tr><w:tc>" + list_item("point", 1) +
             "</w:tc></w:tr></w:sdtContent></w:sdt>");
  auto got = extract_press_links(sdt_content(f.first("w:sdt")), rels);
  EXPECT_EQ(texts(got.narrative), std::vector<std::string>{"    \u2022 point"});
}

// The middle paragraph holds only a label and a link, so it moves to the link list. That leaves
// the first paragraph and the picture-only one as narrative.
TEST(PressLinks, PicturesInTheNarrativeReachTheTarget) {
  auto dir = qv::test::temp_dir();
  auto src_path = qv::test::make_docx(
      dir, "desc.docx",
      "<w:tbl><w:tr><w:tc><w:p>" + run("We advised. ") + picture("r:embed=\"rIdI\"") + "</w:p><w:p>" + run("Press: ") +
          "<w:hyperlink r:id=\"rIdL\">" + run("FT") + "</w:hyperlink></w:p><w:p>" + picture("r:embed=\"rIdI\"") +
          "</w:p></w:tc></w:tr></w:tbl>",
      {{"word/media/image1.png", kPng}},
      rel("rIdI", "image", "media/image1.png") + rel("rIdL", "hyperlink", "https://ft.example/x", true));
  Document src(src_path);
  set_image_source(src);
  auto got = extract_press_links(src.body.first_element_by_path("w:tbl/w:tr/w:tc"), src.rels);
  EXPECT_EQ(got.links, std::vector<std::string>{"https://ft.example/x"});
  // the last paragraph holds only a picture: it is content, not a trailing blank
  ASSERT_EQ(got.narrative.paragraphs.size(), 2u);
  for (Node p : got.narrative.paragraphs) EXPECT_FALSE(any_attr_named(p, "r:embed"));

  Document tgt(qv::test::make_docx(dir, "t.docx", "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>"));
  set_cell_rich(tgt.body.first_element_by_path("w:tbl/w:tr/w:tc"), got.narrative);
  tgt.save(dir + "/out.docx");
  Document out(dir + "/out.docx");
  // Both pictures came from one source part. Each reference must resolve through the target's own
  // relationships to the original bytes.
  ASSERT_EQ(iter(out.root, "a:blip").size(), 2u);
  for (Node blip : iter(out.root, "a:blip"))
    EXPECT_EQ(*out.part("word/" + out.rels.at(blip.attribute("r:embed").value())), kPng);
}
