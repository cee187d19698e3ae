// Inputs the fuzzers once broke, fed to the same entry points as the harnesses.
#include "docx_io/package.h"
#include "support/support.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The main-part harness: open, serialize, save, reopen; the reopened part serializes alike.
void main_part_round_trip(const std::string& xml) {
  auto dir = test::temp_dir();
  test::write_zip(dir + "/in.docx", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", xml}});
  docx_io::Document doc(dir + "/in.docx");
  std::string first = doc.to_xml_bytes();
  doc.save(dir + "/out.docx");
  EXPECT_EQ(docx_io::Document(dir + "/out.docx").to_xml_bytes(), first);
}

}  // namespace

TEST(Crashers, MainPartRoundTrip) {
  const char* cases[] = {
      // A namespace name that needs escaping: the written declaration must bind the same name.
      "<w:do xmlns:w=\">\"></w:do>",
      "<w:document xmlns:w=\"a&amp;b&#x3E;\"><w:body/></w:document>",
      // Text that is nothing but bytes outside UTF-8: the element reopens empty either way.
      "<w>\xb3</w>",
      "<w a=\"\xff\"><![CDATA[\xc3]]>x\xe2\x82</w>",
      // A prefix the root binds, bound again further in to another namespace: the root's
      // binding keeps its prefix, or the saved copy names the namespace differently.
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:p=\"urn:qv-first\"><w:body><p:x/><w:p xmlns:p=\"urn:qv-second\"/></w:body></w:document>",
      // A root that only begins like w:document, and a w:document start tag further on: the
      // declarations kept from the original root are the root's own.
      "<w:documentZ xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>"
      "<w:document xmlns:r=\"urn:qv-later\"/>",
  };
  for (const char* xml : cases) {
    SCOPED_TRACE(xml);
    main_part_round_trip(xml);
  }
}

TEST(Crashers, InvalidNamesAreNotXml) {
  auto dir = test::temp_dir();
  const std::string ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  for (const std::string& xml : {
           // Dropping the bytes would have turned the attribute into a declaration of "o".
           "<w:document " + ns + " xmlns\xff\xff:o=\"urn:o\"><w:body/></w:document>",
           "<w:document " + ns + "><w:body><w:p\xc3/></w:body></w:document>",
           // An empty prefix or local part: written out, it would resolve differently.
           "<w:document " + ns + "><w:body><w:p><:ww/></w:p><w:p xmlns=\"urn:d\"/></w:body></w:document>",
           "<w:document " + ns + "><w:body><w:p><:ww/></w:p></w:body></w:document>",
           "<w:document " + ns + "><w:body><w:p w:=\"1\"/></w:body></w:document>",
           "<w:document " + ns + "><w:body><w:p xmlns:=\"urn:x\"/></w:body></w:document>",
       }) {
    SCOPED_TRACE(xml);
    test::write_zip(dir + "/in.docx", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", xml}});
    try {
      docx_io::Document doc(dir + "/in.docx");
      ADD_FAILURE() << "opened";
    } catch (const docx_io::PackageError& e) {
      EXPECT_EQ(e.kind(), docx_io::PackageErrorKind::Xml);
    }
  }
}
