// What a source package is taken to be: the part Word shows, one version of the file from
// first to last read, and no field that reaches outside the document.
#include "convert/detect.h"
#include "convert/driver.h"
#include "docx_io/element.h"
#include "docx_io/package.h"
#include "docx_io/rich.h"
#include "docx_io/settings.h"
#include "hostile.h"
#include "support/support.h"
#include "util/fs.h"
#include "util/text.h"
#include "util/zip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qv;
using docx_io::Document;
using docx_io::Node;

namespace {

// These strings go into the test packages exactly as a reader looks them up. kOfficeDoc marks the
// entry in _rels/.rels that names the main part, and kImage marks the entry that a picture's
// r:embed id points to.
const char* const kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kOfficeDoc = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const char* const kImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// The triples are id, type and target, pasted in without escaping, so callers must pass text that
// is already valid inside an XML attribute. An empty list gives an empty but well-formed part.
std::string rels(const std::vector<std::tuple<std::string, std::string, std::string>>& list) {
  std::string s = std::string("<Relationships xmlns=\"") + kRelsNs + "\">";
  for (const auto& [id, type, target] : list)
    s += "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
  return s + "</Relationships>";
}

// The body is inserted as raw XML, so every prefix it uses must be declared by test::kWordNs,
// including those that blip() needs.
std::string main_part(const std::string& body) {
  return std::string("<w:document ") + test::kWordNs + "><w:body>" + body + "</w:body></w:document>";
}

// The picture holds only an id. It resolves to bytes only when the main part's own relationships
// carry a matching Id, so each user of this helper must also write that entry.
std::string blip(const char* id) {
  return std::string("<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"") +
         id + "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// The stashed bytes of the first picture of captured paragraphs; "" when none was carried.
std::string carried_picture(const model::RichText& rich) {
  // The search stops at the first picture that bears the stash attribute; pictures without it are
  // passed over, so a capture that dropped its picture yields the empty string at the end.
  for (Node p : rich.paragraphs)
    for (Node b : docx_io::iter(p, "a:blip"))
      if (auto id = b.attribute(docx_io::QV_IMG)) {
        // The attribute's value is a key into the process-wide stash that the capture filled. at()
        // throws when the key is absent, so a dangling reference fails the test instead of reading
        // as "no picture".
        const auto& img = docx_io::settings().img_stash.at(id.value());
        try {
          // A stored picture is still compressed and is inflated only here, after any change the
          // test made to the file. Otherwise the bytes are already held in data.
          return img.stored ? zip::inflate(*img.stored, "picture") : img.data;
        } catch (const zip::ZipError&) {
          return "";  // left in a file that is another version now
        }
      }
  return "";
}

// Ways a file can change under an open package.
enum class Change { None, Replaced, Deleted, RewrittenInPlace };

// False when the system refused: Windows neither replaces nor deletes a file that is
// open, so there the source cannot change under a conversion in those two ways.
bool change(const std::string& path, Change how, const std::string& other_package) {
  // Only the rename and the delete report through this code, because those are the two steps a
  // system may refuse while the file is open.
  std::error_code ec;
  switch (how) {
    case Change::None: break;
    // The copy is made under a second name and then renamed over the path. On POSIX systems a
    // package that is already open keeps the old file, while the path leads to the new one.
    case Change::Replaced: std::filesystem::copy_file(other_package, path + ".new");
      std::filesystem::rename(path + ".new", path, ec);
      // After a successful rename there is nothing left under this name and the call does nothing;
      // after a refused one it clears the copy away.
      std::filesystem::remove(path + ".new");
      break;
    case Change::Deleted: std::filesystem::remove(path, ec); break;
    case Change::RewrittenInPlace: {
      // The other package is read completely before the target is truncated, and it must exist,
      // since the result is dereferenced unchecked.
      std::string bytes = *fs::try_read_file(other_package);
      // Truncating keeps the same file behind the path, so an already open handle sees the new
      // bytes, unlike after a replacement. The temporary stream closes at the end of the
      // statement, which flushes everything before the caller goes on.
      std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      break;
    }
  }
#ifdef _WIN32
  return !ec;
#else
  // Outside Windows a refusal is a test failure, yet the function still reports a change so that
  // the caller's checks run.
  EXPECT_FALSE(ec) << ec.message();
  return true;
#endif
}

}  // namespace

// ---------------------------------------------------------------- the main part

TEST(SourcePackage, TheMainPartIsTheOnePackageRelationshipsName) {
  // Each case goes the whole way round: build a package, open it as a source, capture its text and
  // picture, put them into the same package opened as a target, save, and open the result again.
  auto dir = test::temp_dir();
  const std::string png = "\x89PNG-real";
  struct Case {
    const char* what;
    std::string pkg_target;  // "" = no package relationships at all
    std::string main;        // where the real main part is stored
    // When false, format detection must give nothing and opening must throw MissingMain, even
    // though other readable parts are in the package.
    bool opens;
  } cases[] = {
      {"a decoy beside the named part", "word/real.xml", "word/real.xml", true},
      {"another folder", "doc/main.xml", "doc/main.xml", true},
      {"an absolute target", "/word/real.xml", "word/real.xml", true},
      {"another letter case", "Word/Real.xml", "word/real.xml", true},
      {"no package relationships", "", "word/document.xml", true},
      {"a named part that is missing", "word/gone.xml", "word/real.xml", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The slash stays with the folder: "doc/main.xml" splits into "doc/" and "main.xml", so the
    // part's relationships go to "doc/_rels/main.xml.rels". Plain concatenation below depends on
    // that trailing slash.
    std::string folder = c.main.substr(0, c.main.rfind('/') + 1);
    std::string leaf = c.main.substr(folder.size());
    std::vector<std::pair<std::string, std::string>> entries = {{"[Content_Types].xml", "<Types/>"}};
    // With an empty target the file _rels/.rels is left out altogether, and the reader has to fall
    // back on word/document.xml.
    if (!c.pkg_target.empty()) entries.emplace_back("_rels/.rels", rels({{"rId1", kOfficeDoc, c.pkg_target}}));
    // The decoy says Chambers; the real part is a Legal 500 form with a picture.
    if (c.main != "word/document.xml")
      entries.emplace_back("word/document.xml", main_part(test::para("A1 Firm name DECOY")));
    entries.emplace_back(c.main, main_part(test::para("Publishable matter REAL") + "<w:p>" + blip("rIdP") + "</w:p>"));
    // The target is relative to the folder of the main part, so for "doc/main.xml" it means
    // "doc/media/a.png".
    entries.emplace_back(folder + "_rels/" + leaf + ".rels", rels({{"rIdP", kImage, "media/a.png"}}));
    entries.emplace_back(folder + "media/a.png", png);
    std::string path = dir + "/main.docx";
    test::write_zip(path, entries);

    // The missing-part case holds both a decoy and a real part. Neither may be taken in place of
    // the part that the relationship names.
    if (!c.opens) {
      EXPECT_EQ(convert::detect_format_path(path), std::nullopt);
      try {
        Document doc(path);
        // This records a failure without throwing, so the handler below sees only what the
        // constructor threw.
        ADD_FAILURE() << "opened";
      } catch (const docx_io::PackageError& e) {
        EXPECT_EQ(e.kind(), docx_io::PackageErrorKind::MissingMain);
      }
      continue;
    }
    EXPECT_EQ(convert::detect_format_path(path), "legal500");
    Document src(path, Document::MainOnly{});
    // The name must be the stored one and not the spelling of the target: "/word/real.xml" and
    // "Word/Real.xml" both give "word/real.xml".
    EXPECT_EQ(src.main_part(), c.main);
    EXPECT_NE(docx_io::text_of(src.body).find("REAL"), std::string::npos);
    // This must precede the capture, which is handed only the body and the relationships and has
    // no other way to learn which package the picture bytes come from.
    docx_io::set_image_source(src);
    auto rich = docx_io::cell_paragraphs(src.body, src.rels);
    EXPECT_EQ(carried_picture(rich), png);

    // As a target: the main part is written back under its own name, and a carried
    // picture lands beside it, named relative to it.
    Document tgt(path);
    // The captured paragraphs carry a stash key and not the bytes, so the stash must still hold
    // the picture when the target is written.
    docx_io::set_cell_rich(tgt.body, rich);
    tgt.save(dir + "/out.docx");
    auto out = test::read_zip(dir + "/out.docx");
    // Lookup by name lets at() throw when an expected entry was not written, which fails the test
    // as surely as a wrong value.
    std::map<std::string, std::string> by_name(out.begin(), out.end());
    EXPECT_NE(by_name.at(c.main).find("REAL"), std::string::npos);
    if (c.main != "word/document.xml") {
      // A save must leave the unrelated part in place, since only the named main part was edited.
      EXPECT_NE(by_name.at("word/document.xml").find("DECOY"), std::string::npos);
    }
    // For "doc/main.xml" the picture is expected at "doc/media/qvimg1.png", and not under a fixed
    // "word/" folder.
    EXPECT_EQ(by_name.at(folder + "media/qvimg1.png"), png);
    EXPECT_NE(by_name.at(folder + "_rels/" + leaf + ".rels").find("Target=\"media/qvimg1.png\""), std::string::npos);
    Document again(dir + "/out.docx");
    EXPECT_EQ(again.main_part(), c.main);
  }
}

// ---------------------------------------------------------------- one version

TEST(SourcePackage, PicturesComeFromTheFileAsOpened) {
  auto dir = test::temp_dir();
  // The two pictures differ in content and in length, 10 bytes against 18, so bytes from the wrong
  // version cannot compare equal.
  const std::string first = "\x89PNG-first", second = "\x89PNG-second-longer";
  // The packages made here have the same layout and relationship id. Only the picture tells one
  // version from the other.
  auto make = [&](const std::string& name, const std::string& png) {
    return test::make_docx(dir, name, "<w:p>" + blip("rIdP") + "</w:p>", {{"word/media/a.png", png}},
                           "<Relationship Id=\"rIdP\" Type=\"" + std::string(kImage) + "\" Target=\"media/a.png\"/>");
  };
  const std::string other = make("other.docx", second);
  struct Case {
    const char* what;
    Change how;
    std::string picture;  // what the capture carries
  } cases[] = {
      {"unchanged", Change::None, first},
      {"replaced by another file", Change::Replaced, first},
      {"deleted", Change::Deleted, first},
      {"rewritten in place", Change::RewrittenInPlace, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The source is built afresh for each case because the case before may have replaced, deleted
    // or rewritten it.
    const std::string path = make("src.docx", first);
    Document src(path, Document::MainOnly{});
    // A refused change leaves nothing to test, so the case is skipped.
    if (!change(path, c.how, other)) continue;
    // The picture is captured only after the change. A replaced or deleted file must still give
    // the first picture through the open package, while one rewritten in place must give none, and
    // not the second.
    docx_io::set_image_source(src);
    EXPECT_EQ(carried_picture(docx_io::cell_paragraphs(src.body, src.rels)), c.picture);
    // changed() must report all three kinds of change, including the two in which the picture
    // could still be read.
    EXPECT_EQ(src.changed(), c.how != Change::None);
  }

  // A conversion whose source changes before it is done writes nothing and says so: while
  // it is read, or later, while the lawyers' dialog waits (its pictures are read as the
  // output is written).
  for (bool in_dialog : {false, true})
  for (Change how : {Change::Replaced, Change::Deleted, Change::RewrittenInPlace}) {
    SCOPED_TRACE(in_dialog ? "in the dialog" : "while read");
    const std::string path = dir + "/filled.docx";
    // Each round starts from a fresh copy, since the one before destroyed or altered this file.
    fs::atomic_write(path, fs::read_file(robust::sample("chambers_filled.docx")));
    bool changed = false;
    // The hook runs once the model exists, which places the change during reading; the dialog
    // below places it later. Both set the same flag, and only one of them acts in a round.
    auto hook = [&](model::Model&) {
      if (!in_dialog) changed = change(path, how, robust::sample("legal500_filled.docx"));
      return std::vector<std::string>{};
    };
    // The answer needs one entry for each person asked about, hence the vector sized from persons.
    auto dialog = [&](const std::vector<const model::Person*>& persons) {
      if (in_dialog) changed = change(path, how, robust::sample("legal500_filled.docx"));
      return std::optional<std::vector<std::string>>(std::vector<std::string>(persons.size(), "leading"));
    };
    try {
      convert::convert(path, robust::sample("legal500_blank.docx"), dir + "/out.docx", dialog, {}, hook);
      // Success is right only when the system refused the change. The output is then removed, so
      // that the existence check of a later round does not find it.
      if (changed) ADD_FAILURE() << "converted";
      std::filesystem::remove(dir + "/out.docx");
      continue;
    } catch (const convert::ConvertError& e) {
      EXPECT_NE(std::string(e.what()).find("SOURCE file was changed"), std::string::npos) << e.what();
    }
    // Reached only after the conversion threw: a refused conversion must leave no output behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.docx"));
  }
}

// ---------------------------------------------------------------- fields

TEST(SourcePackage, FieldsThatReachOutsideKeepOnlyTheirResult) {
  auto r = [](const std::string& inner) { return "<w:r>" + inner + "</w:r>"; };
  auto mark = [&](const char* type) { return r(std::string("<w:fldChar w:fldCharType=\"") + type + "\"/>"); };
  // Preserving spaces matters because an instruction may be split over runs: " INCLU" and "DETEXT
  // ..." form a field name only when joined exactly.
  auto instr = [&](const std::string& s) { return r("<w:instrText xml:space=\"preserve\">" + s + "</w:instrText>"); };
  auto t = [&](const std::string& s) { return r("<w:t xml:space=\"preserve\">" + s + "</w:t>"); };
  auto p = [](const std::string& inner) { return "<w:p>" + inner + "</w:p>"; };
  struct Case {
    const char* what;
    std::string body;
    std::string text;  // the captured paragraphs' text, joined by "|"
    // The number of outermost fields expected to go. A field nested in another's instruction is
    // not counted on its own: INCLUDEPICTURE with FILENAME inside counts 1, and the inner result
    // "name" must not show up in the text.
    int stripped;
  } cases[] = {
      {"simple DDEAUTO",
       p(t("A ") + "<w:fldSimple w:instr=\" DDEAUTO c:\\\\windows\\\\cmd.exe &quot;/k calc&quot; \">" + t("SHOWN") +
         "</w:fldSimple>"),
       "A SHOWN", 1},
      {"complex INCLUDETEXT split over runs",
       p(mark("begin") + instr(" INCLU") + instr("DETEXT \"\\\\\\\\host\\\\x.docx\" ") + mark("separate") + t("SHOWN") +
         mark("end")),
       "SHOWN", 1},
      {"lower-case includepicture with a field in its instruction",
       p(mark("begin") + instr(" includepicture \"") + mark("begin") + instr(" FILENAME ") + mark("separate") +
         t("name") + mark("end") + instr("\" \\d") + mark("separate") + t("SHOWN") + mark("end")),
       "SHOWN", 1},
      {"DDE without a result", p(t("A") + mark("begin") + instr("DDE app topic") + mark("end") + t("B")), "AB", 1},
      {"across two paragraphs",
       p(mark("begin") + instr("INCLUDETEXT x.docx") + mark("separate") + t("ONE")) + p(t("TWO") + mark("end")),
       "ONE|TWO", 1},
      {"a page number stays a field", p(mark("begin") + instr(" PAGE ") + mark("separate") + t("3") + mark("end")),
       "3", 0},
  };
  auto dir = test::temp_dir();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Document src(test::make_docx(dir, "f.docx", c.body));
    docx_io::set_image_source(src);
    // The counter adds up over captures in shared settings, so it is set to zero before each case.
    docx_io::settings().stripped_fields = 0;
    auto rich = docx_io::cell_paragraphs(src.body, src.rels);
    EXPECT_EQ(docx_io::settings().stripped_fields, static_cast<uint64_t>(c.stripped));
    std::vector<std::string> texts;
    size_t marks = 0, instrs = 0;
    for (Node para : rich.paragraphs) {
      texts.push_back(docx_io::text_of(para));
      marks += docx_io::iter(para, "w:fldChar").size();
      // Both ways of writing a field are counted together, the instruction run and the simple
      // field, so neither can survive unnoticed.
      instrs += docx_io::iter(para, "w:instrText").size() + docx_io::iter(para, "w:fldSimple").size();
    }
    EXPECT_EQ(text::join(texts, "|"), c.text);
    // The page-number field keeps its begin, separate and end marks, which makes 3, and its one
    // instruction. A stripped field must leave none of them, even when it spans two paragraphs.
    EXPECT_EQ(marks, c.stripped ? 0u : 3u);
    EXPECT_EQ(instrs, c.stripped ? 0u : 1u);
  }

  // Through a conversion, in both directions' writers: reported, and gone from the output.
  auto path = robust::edited_sample("chambers_filled.docx", dir + "/dde.docx", [](std::string d) {
    // The anchor ends with the closing tag of its run, so the inserted field becomes a sibling of
    // that run within the same paragraph. The sample must contain this text.
    const std::string at = "The department is best known for </w:t></w:r>";
    return d.insert(d.find(at) + at.size(),
                    "<w:fldSimple w:instr=\" DDEAUTO cmd &quot;/c calc&quot; \"><w:r><w:t>[link]</w:t></w:r>"
                    "</w:fldSimple>");
  });
  for (const char* blank : {"legal500_blank.docx", "chambers_blank.docx"}) {
    SCOPED_TRACE(blank);
    auto rec = convert::convert(path, robust::sample(blank), dir + "/out.docx");
    size_t notes = 0;
    // rfind with position 0 matches only at the start of the warning, and the comparison adds 0 or
    // 1. One field must lead to exactly one such warning.
    for (const auto& w : rec.warnings) notes += w.rfind("Removed 1 field from the SOURCE", 0) == 0;
    EXPECT_EQ(notes, 1u);
    Document out(dir + "/out.docx");
    std::string xml = out.to_xml_bytes();
    EXPECT_EQ(xml.find("DDEAUTO"), std::string::npos);
    // The field's visible result has to survive although its instruction is gone.
    EXPECT_NE(xml.find("[link]"), std::string::npos);
  }
}
