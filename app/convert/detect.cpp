/*
 * Decides which form a file holds and opens it, turning library failures into sentences for the
 * user. For an opened document everything rests on identify::identify(): its form gives the format
 * id, and its variant decides whether a source can be read or a target filled. The functions that
 * return an optional answer doubt with nullopt, while open_doc() and the assert functions throw.
 * convert() opens each file, detects its format and then checks its variant, in that order.
 */
#include "convert/detect.h"

#include "doc_convert/doc_convert.h"
#include "docx_io/element.h"
#include "identify/identify.h"
#include "referees/referees.h"
#include "util/fs.h"
#include "util/text.h"
#include "xlsx_io/xlsx_io.h"

namespace qv::convert {

using docx_io::Document;

// convert() looks labels up with at(), which throws for an absent key, so a format id that can
// reach it needs an entry here.
const std::map<std::string, std::string> FORMAT_LABEL = {
    {"legal500", "Legal 500"},
    {"chambers", "Chambers"},
    {"chambers_ref", "Chambers referees"},
    {"legal500_ref", "Legal 500 referees"},
    {"legacy_doc", "Word .doc"},
};

namespace {
bool has(const std::string& hay, const char* needle) { return hay.find(needle) != std::string::npos; }
}  // namespace

std::optional<std::string> detect_format(const Document& doc) {
  return identify::format_id(identify::identify(doc).form);
}

// Used to explain a refusal after detect_format() has found nothing. The text is lower-cased
// first, so the markers must be written in lower case. The first marker found wins.
std::optional<std::string> unsupported_variant(const Document& doc) {
  try {
    std::string t = text::lower(docx_io::text_of(doc.body));
    static const std::pair<const char*, const char*> variants[] = {
        {"Chambers Bar (barristers)", "name of set"},
        {"Chambers LPO (legal process outsourcing)", "delivery centre"},
        {"Chambers Legal Networks", "network name"},
    };
    for (auto [label, marker] : variants)
      if (has(t, marker)) return std::string(label);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string too_large_message(const std::string& which) {
  return "The " + which +
         " file is too large or too complex to open safely — no submission form comes close to its size. Check that "
         "you chose the right file.";
}

// "Form.XLS" matches, while "form.xlsx" does not, because its last four characters are "xlsx".
bool is_legacy_xls(const std::string& path) { return text::ends_with(text::lower(path), ".xls"); }

std::optional<std::string> detect_format_path(const std::string& path) {
  try {
    // Comes before the calls that look inside the file, since reading a pipe could block.
    if (fs::kind_of(path) != fs::Kind::Regular) return std::nullopt;
    if (xlsx_io::is_xlsx(path)) return referees::referee_format_path(path);
    // A legacy file is only labelled, not converted; sniff_legacy_doc() can guess the form inside
    // it.
    if (doc_convert::is_legacy_doc(path)) return "legacy_doc";
    Document doc(path, Document::MainOnly{});
    return detect_format(doc);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> sniff_legacy_doc(const std::string& path) {
  auto bytes = fs::try_read_file(path);
  if (!bytes) return std::nullopt;
  try {
    // Latin-1 view, and the same without zero bytes (UTF-16LE ASCII becomes readable).
    // Lower-casing is ASCII-only in effect for the markers, but the views keep every byte.
    auto latin1_lower = [](const std::string& b) {
      // Each byte becomes one code point before the conversion to UTF-8, so arbitrary binary data
      // gives valid text to lower-case.
      std::u32string u;
      u.reserve(b.size());
      for (unsigned char c : b) u.push_back(static_cast<char32_t>(c));
      return text::lower(text::from_u32(u));
    };
    std::string no_zero;
    no_zero.reserve(bytes->size());
    for (char c : *bytes)
      if (c != '\0') no_zero.push_back(c);
    // The bytes "n", 0, "a", 0 read as "na" in the second view. The newline between the views
    // stops a marker from matching across the join, as no marker contains one.
    std::string t = latin1_lower(*bytes) + "\n" + latin1_lower(no_zero);
    auto h = [&](const char* s) { return has(t, s); };
    // The unsupported types are tested first, because such a form could also contain the looser
    // markers below.
    if (h("name of set")) return "unsupported:Bar (barristers)";
    if (h("delivery centre") && h("outsourc")) return "unsupported:LPO";
    if (h("network name")) return "unsupported:Legal Networks";
    // "firm name" alone is too common to decide, so it needs a second Chambers phrase beside it;
    // "a1 firm name" is enough by itself.
    if (h("a1 firm name") ||
        (h("firm name") && (h("head or heads") || h("confidential matter") || h("best known for") ||
                            h("cross-border matter"))))
      return "chambers";
    if (h("input_firm_name") || h("input_team_name") || h("non-publishable matter") ||
        (h("leading partner") && h("supporting information")))
      return "legal500";
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

void assert_regular_input(const std::string& path, const std::string& which) {
  if (fs::kind_of(path) == fs::Kind::Other)
    throw ConvertError("The " + which +
                       " is not a document file (it is a folder, a pipe or a device). Choose the saved form itself, "
                       "then try again.");
}

// The regular-file check comes first, so a folder or pipe never reaches the converter. A stopped
// conversion becomes Cancelled, which callers can tell from a refusal.
std::unique_ptr<Document> open_doc(const std::string& path, const std::string& which) {
  assert_regular_input(path, which);
  std::string real;
  try {
    real = doc_convert::ensure_docx(path);
  } catch (const doc_convert::ConversionCancelled&) {
    throw Cancelled();
  } catch (const doc_convert::DocConvertError& e) {
    throw ConvertError(which + " file: " + e.what());
  }
  // Only the package's own failures become the user's sentence; anything else propagates.
  try {
    // A source is only read: its pictures stay in the file until a carried answer needs one.
    if (which == "SOURCE") return std::make_unique<Document>(real, Document::MainOnly{});
    // A target is loaded whole, because it is filled and saved as the output.
    return std::make_unique<Document>(real);
  } catch (const docx_io::PackageError& e) {
    // Other kinds of package error leave this handler without throwing and, like FsError, reach
    // the general message below.
    if (e.kind() == docx_io::PackageErrorKind::TooLarge) throw ConvertError(too_large_message(which));
  } catch (const fs::FsError&) {
  }
  throw ConvertError("The " + which +
                     " file is not a valid Word document — it may be a PDF or a corrupt/locked file. Open it in "
                     "Word and 'Save As' .docx, then try again.");
}

void assert_readable_source(const Document& doc) {
  if (identify::identify(doc).variant == identify::Variant::Damaged)
    throw ConvertError(identify::resaved_message("SOURCE"));
}

void assert_fillable_target(const Document& doc, const std::string& format) {
  using identify::Variant;
  // Other formats pass unchecked.
  if (format != "legal500" && format != "chambers") return;
  auto variant = identify::identify(doc).variant;
  if (format == "legal500") {
    if (variant == Variant::Current || variant == Variant::Older) return;
    if (variant == Variant::Untagged || variant == Variant::Damaged)
      throw ConvertError(identify::resaved_message("TARGET"));
    // What remains includes the flattened variant, which can be read as a source but has nowhere
    // to write answers.
    throw ConvertError(
        "The TARGET is not a fillable Legal 500 submission template — it has neither the form fields (current "
        "template) nor the question tables (older template), so the result would be empty. Choose an official "
        "blank Legal 500 submission form (not a plain copy/export with everything stripped out).");
  }
  // A document can be recognised as Chambers by its form and still be refused here, since only
  // this variant can be filled.
  if (variant == Variant::Chambers) return;
  throw ConvertError(
      "The TARGET is not the official fillable Chambers submission template, so the result would be empty. "
      "Choose the blank Chambers submission form.");
}

}  // namespace qv::convert
