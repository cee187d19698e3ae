#include "docx_io/element.h"
#include "docx_io/package.h"
#include "docx_io/rich.h"
#include "opc/xml.h"
#include "support/support.h"
#include "util/fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <zip.h>

#include <unistd.h>

using namespace qv;
using namespace qv::docx_io;
using qv::test::make_docx;
using qv::test::para;
using qv::test::read_zip;

namespace stdfs = std::filesystem;

TEST(Package, RoundTripKeepsOtherPartsAndOrder) {
  auto dir = test::temp_dir();
  auto in = make_docx(dir, "in.docx", para("Hello") + "<!-- note -->",
                      {{"word/media/image1.png", std::string("\x89PNG\r\n\x1a\n\0\1", 10)}, {"customXml/", ""}});
  Document doc(in);
  auto out = dir + "/out.docx";
  doc.save(out);
  auto a = read_zip(in), b = read_zip(out);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].first, b[i].first);
    if (a[i].first != "word/document.xml") {
      EXPECT_EQ(a[i].second, b[i].second) << a[i].first;
    }
  }
  std::string xml = b[2].second;
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document ", 0), 0u);
  EXPECT_EQ(xml.find("<!--"), std::string::npos);
  EXPECT_NE(xml.find("<w:t xml:space=\"preserve\">Hello</w:t>"), std::string::npos);
  EXPECT_NE(xml.find("<w:pgSz w:w=\"11906\" w:h=\"16838\" />"), std::string::npos);
  // Declared but unused on the root, and named by mc:Ignorable: still declared.
  EXPECT_NE(xml.find("xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\""), std::string::npos);
  EXPECT_NE(xml.find("mc:Ignorable=\"w14 w15\""), std::string::npos);
  EXPECT_EQ(Document(out).to_xml_bytes(), doc.to_xml_bytes());
}

// A main part far larger than one piece of the streamed save comes out whole, with the
// root's extra declarations in place; the pieces join to the one-string form.
TEST(Package, LargeMainPartIsWrittenWhole) {
  auto dir = test::temp_dir();
  std::string body;
  for (int i = 0; i < 4000; ++i) body += para("Paragraph number " + std::to_string(i) + " & more");
  Document doc(make_docx(dir, "big.docx", body));
  doc.save(dir + "/out.docx");
  std::string whole = doc.to_xml_bytes();
  ASSERT_GT(whole.size(), 4u << 16);
  EXPECT_EQ(read_zip(dir + "/out.docx")[2].second, whole);
  EXPECT_NE(whole.find("xmlns:w15="), std::string::npos);
  EXPECT_NE(whole.find("Paragraph number 3999 &amp; more"), std::string::npos);

  std::string joined;
  size_t pieces = 0;
  xml::serialize(doc.root, [&](std::string& s) { joined += s, ++pieces; }, 100);
  EXPECT_GT(pieces, 1000u);
  EXPECT_EQ(joined, xml::serialize(doc.root));
}

// What a read-only open leaves out of the text before parsing, and when it leaves the
// text alone.
TEST(Package, DropElementsOnlyWhenPlainlySafe) {
  const std::string root = "<?xml version=\"1.0\"?><x:document xmlns:x=\"" + std::string(xml::NS_W) + "\">";
  struct Case {
    std::string body, expected;  // expected "" = unchanged
  };
  const Case cases[] = {
      {"<x:tbl><x:tblPr><x:tblW x:w=\"5\"/></x:tblPr><x:tblGrid/><x:tr><x:tc><x:tcPr a=\"1>2\"/><x:p/></x:tc></x:tr></x:tbl>",
       "<x:tbl><x:tr><x:tc><x:p/></x:tc></x:tr></x:tbl>"},
      // tracked change: the same name nested; a longer name is not the element
      {"<x:tc><x:tcPr><x:tcPrChange><x:tcPr><x:tcW/></x:tcPr></x:tcPrChange></x:tcPr ><x:p/></x:tc>",
       "<x:tc><x:p/></x:tc>"},
      {"<x:p><x:tcPrChange/></x:p>", ""},
      // other namespaces declared further in, as pictures do, leave the prefix as it was
      {"<x:p><a:g xmlns:a=\"urn:other\"/><x:tcPr/></x:p>", "<x:p><a:g xmlns:a=\"urn:other\"/></x:p>"},
      {"<x:tcPr><x:tcW/>", ""},                                         // never closed
      {"<x:p x:v=\"a><x:tcPr/>\"/>", ""},                              // inside a value: not XML
      {"<!-- <x:tcPr> --><x:tcPr/>", ""},                               // a comment
      {"<x:p xmlns:x=\"urn:other\"><x:tcPr/></x:p>", ""},               // the prefix rebound
      {"<x:p xmlns:x = \"urn:other\"><x:tcPr/></x:p>", ""},
  };
  for (const auto& c : cases) {
    std::string text = root + c.body + "</x:document>";
    std::string before = text;
    bool cut = xml::drop_elements(text, xml::NS_W, {"tblPr", "tblGrid", "tcPr"});
    EXPECT_EQ(cut, !c.expected.empty()) << c.body;
    EXPECT_EQ(text, c.expected.empty() ? before : root + c.expected + "</x:document>") << c.body;
  }
}

TEST(Package, ForeignPrefixesResolveByNamespace) {
  auto dir = test::temp_dir();
  // The whole main part under a prefix of its own, plus an inner-only declaration.
  std::string doc_xml =
      "<?xml version=\"1.0\"?><x:document xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<x:body><x:p><x:r><x:t>Ä</x:t></x:r></x:p>"
      "<x:p xmlns:q=\"urn:example:unused\" x:rsidR=\"q:thing\"/></x:body></x:document>";
  test::write_zip(dir + "/f.docx", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", doc_xml}});
  Document doc(dir + "/f.docx");
  ASSERT_TRUE(doc.body);
  EXPECT_EQ(text_of(doc.body), "Ä");
  std::string out = doc.to_xml_bytes();
  EXPECT_NE(out.find("<x:document xmlns:x="), std::string::npos);
  EXPECT_EQ(out.find("urn:example:unused"), std::string::npos);  // only named in a value: gone

  // Declared on the root alone: under a foreign prefix, and as the default namespace.
  const std::string ns = "\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  for (const std::string& root_only : {
           "<x:document xmlns:x=" + ns + "><x:body><x:p><x:r><x:t>Ä</x:t></x:r></x:p></x:body></x:document>",
           "<document xmlns=" + ns + "><body><p><r><t>Ä</t></r></p></body></document>",
       }) {
    SCOPED_TRACE(root_only);
    test::write_zip(dir + "/g.docx", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", root_only}});
    Document plain(dir + "/g.docx");
    ASSERT_TRUE(plain.body);
    EXPECT_EQ(text_of(plain.body), "Ä");
  }
}

TEST(Package, AddRelChoosesFirstFreeIdAndCreatesMissingPart) {
  auto dir = test::temp_dir();
  auto in = make_docx(dir, "r.docx", para("x"), {},
                      "<Relationship Id=\"rId2\" Type=\"t\" Target=\"a\"/><Relationship Id=\"rId4\" Type=\"t\" "
                      "Target=\"b\"/><Relationship Id=\"custom\" Type=\"t\" Target=\"c\"/>");
  Document doc(in);
  EXPECT_EQ(doc.add_rel(REL_HYPERLINK, "https://example.com/?a=1&b=2", true), "rId3");
  EXPECT_EQ(doc.add_rel(REL_IMAGE, "media/x.png"), "rId5");
  EXPECT_EQ(doc.rels.count("rId3"), 0u);  // rels reflects the package as opened
  const std::string& rels = *doc.part(MAIN_RELS);
  EXPECT_EQ(rels.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<Relationships xmlns=", 0), 0u);
  EXPECT_NE(rels.find("<Relationship Id=\"rId3\" Type=\"" + std::string(REL_HYPERLINK) +
                      "\" Target=\"https://example.com/?a=1&amp;b=2\" TargetMode=\"External\" />"),
            std::string::npos);

  // No relationships part at all: created as the last entry.
  test::write_zip(dir + "/n.docx", {{"word/document.xml", "<w:document xmlns:w=\"" + std::string(xml::NS_W) +
                                                              "\"><w:body/></w:document>"}});
  Document bare(dir + "/n.docx");
  EXPECT_EQ(bare.add_rel(REL_HYPERLINK, "https://x.test", true), "rId1");
  EXPECT_EQ(bare.part_names().back(), MAIN_RELS);
}

TEST(Package, ContentTypeAddedOnceCaseInsensitively) {
  auto dir = test::temp_dir();
  Document doc(make_docx(dir, "c.docx", para("x")));
  std::string before = *doc.part(CONTENT_TYPES);
  doc.ensure_content_type("xml");
  EXPECT_EQ(*doc.part(CONTENT_TYPES), before);
  doc.ensure_content_type("png");
  doc.ensure_content_type("png");
  const std::string& ct = *doc.part(CONTENT_TYPES);
  size_t first = ct.find("Extension=\"png\" ContentType=\"image/png\"");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(ct.find("Extension=\"png\"", first + 1), std::string::npos);
  EXPECT_LT(first, ct.find("Extension=\"rels\""));  // inserted first
  doc.ensure_content_type("emf");
  EXPECT_NE(doc.part(CONTENT_TYPES)->find("image/x-emf"), std::string::npos);
}

TEST(Package, OpenFailuresAreTyped) {
  auto dir = test::temp_dir();
  fs::atomic_write(dir + "/pdf.docx", "%PDF-1.4 not a zip");
  test::write_zip(dir + "/nomain.docx", {{"word/Document.xml", "<a/>"}});
  test::write_zip(dir + "/bad.docx", {{"word/document.xml", "<w:document><w:body></w:document>"}});
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<a>";
  for (int i = 0; i < 2000; ++i) deep += "</a>";
  test::write_zip(dir + "/deep.docx", {{"word/document.xml", "<w:document>" + deep + "</w:document>"}});
  struct Case {
    const char* file;
    PackageErrorKind kind;
  } cases[] = {{"pdf.docx", PackageErrorKind::NotZip},
               {"nomain.docx", PackageErrorKind::MissingMain},
               {"bad.docx", PackageErrorKind::Xml},
               {"deep.docx", PackageErrorKind::TooLarge},
               {"missing.docx", PackageErrorKind::Io}};
  for (auto& c : cases) {
    try {
      Document d(dir + "/" + c.file);
      ADD_FAILURE() << c.file << " opened";
    } catch (const PackageError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.file << ": " << e.what();
      if (c.kind == PackageErrorKind::MissingMain) {
        EXPECT_STREQ(e.what(), "not a Word document (missing word/document.xml)");
      }
    }
  }
}

TEST(Package, EntityDeclarationsAreNotExpanded) {
  auto dir = test::temp_dir();
  std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"EXPANDED\">]><w:document xmlns:w=\"" +
                    std::string(xml::NS_W) + "\"><w:body><w:p><w:r><w:t>&e;</w:t></w:r></w:p></w:body></w:document>";
  test::write_zip(dir + "/e.docx", {{"word/document.xml", xml}});
  Document doc(dir + "/e.docx");
  EXPECT_EQ(text_of(doc.body).find("EXPANDED"), std::string::npos);
}

TEST(Package, FailedSaveLeavesNoTempAndKeepsOldOutput) {
  auto dir = test::temp_dir();
  Document doc(make_docx(dir, "s.docx", para("x")));
  // A read-only folder (effective only without root's override).
  auto ro = dir + "/ro";
  stdfs::create_directories(ro);
  fs::atomic_write(ro + "/out.docx", "old");
  stdfs::permissions(ro, stdfs::perms::owner_read | stdfs::perms::owner_exec);
  if (::access(ro.c_str(), W_OK) != 0) {
    try {
      doc.save(ro + "/out.docx");
      ADD_FAILURE() << "save into a read-only folder succeeded";
    } catch (const SaveError& e) {
      EXPECT_TRUE(e.permission()) << e.what();
    }
    EXPECT_FALSE(stdfs::exists(ro + "/out.docx.tmp"));
    EXPECT_EQ(*fs::try_read_file(ro + "/out.docx"), "old");
  }
  stdfs::permissions(ro, stdfs::perms::owner_all);
  // The output's place is taken by a folder: the rename fails after the archive was written.
  stdfs::create_directories(dir + "/taken.docx/inside");
  EXPECT_THROW(doc.save(dir + "/taken.docx"), SaveError);
  EXPECT_FALSE(stdfs::exists(dir + "/taken.docx.tmp"));
  EXPECT_TRUE(stdfs::is_directory(dir + "/taken.docx/inside"));
  // A folder that does not exist.
  EXPECT_THROW(doc.save(dir + "/no/such/dir/out.docx"), SaveError);
  EXPECT_FALSE(stdfs::exists(dir + "/no/such/dir/out.docx.tmp"));
}

TEST(Package, SaveOntoTheOpenedFileItself) {
  auto dir = test::temp_dir();
  auto path = make_docx(dir, "self.docx", para("Keep me"));
  Document doc(path);
  doc.save(path);
  EXPECT_EQ(text_of(Document(path).body), "Keep me");
  EXPECT_FALSE(stdfs::exists(path + ".tmp"));
}

namespace {

// A package whose entries libzip compresses at level 1, which our own writer never uses:
// an entry that comes out with the same compressed bytes was copied, not recompressed.
void write_zip_level1(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t i = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 1);
  }
  ASSERT_EQ(zip_close(z), 0);
}

std::map<std::string, std::string> stored_bytes(const std::string& path) {
  std::map<std::string, std::string> out;
  for (auto& [name, st] : zip::read_stored(path, nullptr)) out[name] = *st.bytes;
  return out;
}

std::string compressible(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += "row " + std::to_string(i % 97) + " of a picture; ";
  return s;
}

}  // namespace

TEST(Package, UnchangedPartsAndCarriedPicturesTravelAsStored) {
  auto dir = test::temp_dir();
  const std::string pic = compressible(200000);
  const std::string rels =
      std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") + xml::NS_PKG_REL +
      "\"><Relationship Id=\"rIdP\" Type=\"" + REL_IMAGE + "\" Target=\"media/p.png\"/></Relationships>";
  const std::string doc_xml = std::string("<w:document ") + test::kWordNs +
                              "><w:body><w:p><w:r><w:drawing><a:blip r:embed=\"rIdP\"/></w:drawing></w:r></w:p>"
                              "</w:body></w:document>";
  const std::string types = std::string("<Types xmlns=\"") + xml::NS_CT + "\"/>";
  write_zip_level1(dir + "/src.docx", {{"[Content_Types].xml", types},
                                       {"word/document.xml", doc_xml},
                                       {"word/_rels/document.xml.rels", rels},
                                       {"word/media/p.png", pic},
                                       {"word/styles.xml", compressible(5000)}});
  const auto in = stored_bytes(dir + "/src.docx");

  // Opened and saved without edits: every part but the main one is the same stored bytes.
  {
    Document doc(dir + "/src.docx");
    doc.save(dir + "/same.docx");
    auto out = stored_bytes(dir + "/same.docx");
    for (const char* name : {"[Content_Types].xml", "word/_rels/document.xml.rels", "word/media/p.png", "word/styles.xml"})
      EXPECT_EQ(out.at(name), in.at(name)) << name;
    EXPECT_NE(out.at("word/document.xml"), in.at("word/document.xml"));  // re-serialized
  }

  // A picture carried from a source opened for reading only goes out as its stored bytes;
  // the parts this layer rewrites (relationships, content types) are new, and still read right.
  Document src(dir + "/src.docx", Document::MainOnly{});
  docx_io::set_image_source(src);
  auto rich = docx_io::cell_paragraphs(src.body, src.rels);
  Document tgt(make_docx(dir, "tgt.docx", "<w:tbl><w:tr><w:tc>" + para("x") + "</w:tc></w:tr></w:tbl>"));
  docx_io::set_cell_rich(iter(tgt.body, "w:tc")[0], rich);
  tgt.save(dir + "/carried.docx");
  auto out = stored_bytes(dir + "/carried.docx");
  EXPECT_EQ(out.at("word/media/qvimg1.png"), in.at("word/media/p.png"));
  Document back(dir + "/carried.docx");
  EXPECT_EQ(*back.part("word/media/qvimg1.png"), pic);
  EXPECT_EQ(back.rels.at(iter(back.body, "a:blip")[0].attribute("r:embed").value()), "media/qvimg1.png");
}

TEST(Package, DamagedSourcePictureIsNotCarried) {
  auto dir = test::temp_dir();
  const std::string pic = compressible(100000);
  const std::string rels =
      std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") + xml::NS_PKG_REL +
      "\"><Relationship Id=\"rIdP\" Type=\"" + REL_IMAGE + "\" Target=\"media/p.png\"/></Relationships>";
  const std::string doc_xml = std::string("<w:document ") + test::kWordNs +
                              "><w:body><w:p><w:r><w:drawing><a:blip r:embed=\"rIdP\"/></w:drawing></w:r></w:p>"
                              "</w:body></w:document>";
  write_zip_level1(dir + "/src.docx",
                   {{"word/document.xml", doc_xml}, {"word/_rels/document.xml.rels", rels}, {"word/media/p.png", pic}});
  // Flip bytes in the middle of the picture's compressed stream.
  std::string bytes = *fs::try_read_file(dir + "/src.docx");
  const std::string stream = stored_bytes(dir + "/src.docx").at("word/media/p.png");
  size_t at = bytes.find(stream.substr(stream.size() / 2, 64));
  ASSERT_NE(at, std::string::npos);
  for (size_t i = 0; i < 16; ++i) bytes[at + i] = static_cast<char>(~bytes[at + i]);
  std::ofstream(dir + "/src.docx", std::ios::binary | std::ios::trunc) << bytes;

  Document src(dir + "/src.docx", Document::MainOnly{});
  docx_io::set_image_source(src);
  auto rich = docx_io::cell_paragraphs(src.body, src.rels);
  Document tgt(make_docx(dir, "tgt.docx", "<w:tbl><w:tr><w:tc>" + para("x") + "</w:tc></w:tr></w:tbl>"));
  docx_io::set_cell_rich(iter(tgt.body, "w:tc")[0], rich);
  tgt.save(dir + "/out.docx");
  for (const auto& [name, data] : read_zip(dir + "/out.docx")) EXPECT_NE(name.rfind("word/media/", 0), 0u) << name;
}

TEST(Elements, AccessOperations) {
  auto dir = test::temp_dir();
  std::string body =
      "<w:sdt><w:sdtPr><w:tag w:val=\"outer\"/></w:sdtPr><w:sdtContent>"
      "<w:sdt><w:sdtPr><w:tag w:val=\"outer\"/></w:sdtPr><w:sdtContent>" +
      para("inner") +
      "</w:sdtContent></w:sdt></w:sdtContent></w:sdt>"
      "<w:sdt><w:sdtPr><w:tag w:val=\"row\"/></w:sdtPr><w:sdtContent><w:tr><w:tc>" +
      para("cell") +
      "</w:tc></w:tr></w:sdtContent></w:sdt>"
      "<w:tbl><w:tr><w:tc>" +
      test::table({{"nested"}}) + para("a") + "</w:tc></w:tr></w:tbl>" +
      "<w:p><w:r><w:delText>gone</w:delText></w:r><w:ins><w:r><w:t>added</w:t></w:r></w:ins></w:p>";
  Document doc(make_docx(dir, "e.docx", body));
  auto outer = find_sdts_by_tag(doc.root, "outer");
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(find_sdt_by_tag(doc.root, "outer"), outer[0]);
  auto row = find_sdt_by_tag(doc.root, "row");
  EXPECT_STREQ(content_body(sdt_content(row)).name(), "w:tc");
  EXPECT_EQ(text_of(content_body(sdt_content(row))), "cell");
  auto tables = iter_tables(doc.body);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(text_of(tables[1]), "nested");
  EXPECT_EQ(row_cells(table_rows(tables[0])[0]).size(), 1u);
  EXPECT_NE(text_of(doc.body).find("added"), std::string::npos);
  EXPECT_EQ(text_of(doc.body).find("gone"), std::string::npos);
  auto p = doc.body.child("w:p");
  auto copy = clone_after(doc.body, p);
  EXPECT_EQ(copy.previous_sibling(), p);
  EXPECT_EQ(text_of(copy), text_of(p));
  EXPECT_EQ(parent_map(doc.root).at(copy), doc.body);
  EXPECT_FALSE(sdt_tag(doc.body.child("w:tbl")));
  EXPECT_EQ(text_of(Node()), "");
}
