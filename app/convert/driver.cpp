#include "convert/driver.h"

#include "chambers/chambers.h"
#include "convert/detect.h"
#include "convert/referee_sheets.h"
#include "convert/summary.h"
#include "convert/verify.h"
#include "docx_io/element.h"
#include "docx_io/format.h"
#include "docx_io/rich.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "identify/identify.h"
#include "legal500/layout.h"
#include "legal500/legal500.h"
#include "legal500_flat/legal500_flat.h"
#include "legal500_old/legal500_old.h"
#include "mapping/mapping.h"
#include "util/text.h"
#include "util/zip.h"
#include "xlsx_io/xlsx_io.h"

#include <algorithm>
#include <optional>

namespace qv::convert {

using docx_io::Document;
using model::Model;
using model::Person;

model::Model l500_read(Document& doc) {
  using identify::Variant;
  switch (identify::identify(doc).variant) {
    case Variant::Older: return legal500_old::read(doc);
    case Variant::Flattened: return legal500_flat::read(doc);
    case Variant::Untagged: return legal500::read_layout(doc);
    case Variant::Damaged: throw ConvertError(identify::resaved_message("SOURCE"));
    default: return legal500::read(doc);
  }
}

void l500_write(Document& doc, const Model& m, std::vector<std::string>& report) {
  using identify::Variant;
  switch (identify::identify(doc).variant) {
    case Variant::Older: legal500_old::write(doc, m, report); break;
    // Writing by guess could land an answer on a label: a blank without its fields is refused.
    case Variant::Untagged:
    case Variant::Damaged: throw ConvertError(identify::resaved_message("TARGET"));
    default: legal500::write(doc, m, report); break;
  }
}

namespace {

const char* const kTierLabels[] = {"Leading partner", "Next-generation partner", "Leading associate"};

std::vector<Person>* tiers(Model& m, int i) {
  switch (i) {
    case 0: return &m.lawyers.leading_individuals;
    case 1: return &m.lawyers.next_gen;
    default: return &m.lawyers.rising_stars;
  }
}

// Re-sorts the lawyers by the tier answers. A person without an answer (a short list)
// keeps the tier the reader gave it, so nobody is dropped or written twice.
void assign_tiers(Model& m, const std::vector<std::string>& answers) {
  model::Lawyers out;
  size_t k = 0;
  for (int t = 0; t < 3; ++t) {
    for (auto& p : *tiers(m, t)) {
      int dest = t;
      if (k < answers.size()) {
        const std::string& a = answers[k];
        dest = a == "next_gen" ? 1 : a == "rising" ? 2 : 0;
      }
      ++k;
      (dest == 0 ? out.leading_individuals : dest == 1 ? out.next_gen : out.rising_stars).push_back(std::move(p));
    }
  }
  m.lawyers = std::move(out);
}

void assign_ranked(Model& m, const std::vector<std::string>& answers) {
  size_t k = 0;
  for (int t = 0; t < 3; ++t)
    for (auto& p : *tiers(m, t)) {
      p.ranked = k < answers.size() ? answers[k] : std::string();
      ++k;
    }
}

void label_tiers(Model& m) {
  for (int t = 0; t < 3; ++t)
    for (auto& p : *tiers(m, t)) p.tier_label = kTierLabels[t];
}

std::string detect_or_refuse(Document& doc, const char* which) {
  if (auto fmt = detect_format(doc)) return *fmt;
  if (auto variant = unsupported_variant(doc))
    throw ConvertError(std::string("The ") + which + " looks like a " + *variant +
                       " submission form. Quorvane currently supports law-firm Chambers / Legal 500 submissions — the " +
                       *variant + " format is not yet supported.");
  throw ConvertError(std::string("Could not recognise the ") + which +
                     " file format (is it a Chambers or Legal 500 form?).");
}

Model read_source(Document& doc, const std::string& fmt) {
  model::RichArena arena;  // the model's rich values share one tree
  docx_io::settings().stripped_fields = 0;
  return fmt == "legal500" ? l500_read(doc) : chambers::read(doc);
}

// Said once the source is read: fields that would reach outside the document did not travel.
std::optional<std::string> stripped_fields_note() {
  auto n = docx_io::settings().stripped_fields;
  docx_io::settings().stripped_fields = 0;
  if (!n) return std::nullopt;
  return "Removed " + std::to_string(n) + (n == 1 ? " field" : " fields") +
         " from the SOURCE answers that would make Word fetch or run content from outside the document (DDE, "
         "INCLUDETEXT, INCLUDEPICTURE or LINK); the text they showed was kept.";
}

std::string join_labels(const std::vector<std::string>& v) { return text::join(v, ", "); }

// Missing matter fields of an older Legal 500 target, or of a Chambers target.
std::vector<std::string> missing_fields(Document& doc, const std::string& fmt) {
  if (fmt == "chambers") return chambers::template_coverage(doc);
  if (fmt == "legal500" && identify::identify(doc).variant == identify::Variant::Older)
    return legal500_old::matter_coverage(doc).second;
  return {};
}

bool counts_as_info(const std::string& other_info) {
  std::string t = text::lower(text::trim(other_info));
  t = text::trim(text::rstrip_chars(t, "."));
  static const char* const none[] = {"n.a", "-", "—", "–"};  // more ways than N/A to leave it blank
  return !t.empty() && !model::is_na(t) &&
         std::none_of(std::begin(none), std::end(none), [&](const char* n) { return t == n; });
}

ConvertError source_changed() {
  return ConvertError(
      "The SOURCE file was changed, moved or deleted while it was being read. Wait until it is saved and closed, "
      "then convert again.");
}

}  // namespace

std::optional<chambers::MatterRoom> write_target(Document& doc, const std::string& fmt, const Model& m,
                                                 std::vector<std::string>& report) {
  if (fmt != "legal500") return chambers::write(doc, m, report);
  l500_write(doc, m, report);
  return std::nullopt;
}

namespace {

// Matters past the target's blocks were reported rather than written: the check expects none
// of them. The room is the writer's, not the output's, so a block lost on the way is still named.
void keep_placed(Model& m, const std::optional<chambers::MatterRoom>& room) {
  if (!room) return;
  if (m.matters_publishable.size() > room->publishable) m.matters_publishable.resize(room->publishable);
  if (m.matters_confidential.size() > room->confidential) m.matters_confidential.resize(room->confidential);
}

// Saves the filled target, then reads it back. The target's tree and the carried pictures
// go before what the check expects is taken from the model, and the model goes before the
// check, so that the largest of them never meet: a long form's answers are megabytes.
void save_and_check(ReportRecord& rec, Model& m, const std::optional<chambers::MatterRoom>& room,
                    std::unique_ptr<Document> tgt, const std::string& output_path, TargetForm form, bool whole) {
  keep_placed(m, room);
  docx_io::set_min_cell_margins(tgt->body);
  try {
    tgt->save(output_path);
  } catch (const zip::ZipError& e) {
    // Carried pictures are read from the source as the save writes them.
    if (e.kind() == zip::ZipErrorKind::Changed) throw source_changed();
    throw;
  }
  tgt.reset();
  docx_io::settings().img_stash.clear();
  Answers expected = answers(m, form);
  m = Model{};
  add_verification(rec, verify_output(output_path, form, expected, whole));
}

}  // namespace

void prepare_for_legal500(Model& m) {
  m.department.rankings_feedback.clear();
  m.department.rankings_feedback_rich.reset();
  for (auto* list : {&m.matters_publishable, &m.matters_confidential}) {
    for (auto& mt : *list) {
      std::string info = text::trim(mt.other_info);
      if (counts_as_info(info)) {
        std::string extra = "Additional information: " + info;
        if (model::has_rich(mt.description_rich)) {
          auto& paras = mt.description_rich->paragraphs;
          // trailing blank paragraphs go; a picture-only one is not blank
          while (!paras.empty() && !docx_io::shows_content(paras.back())) paras.pop_back();
          paras.push_back(mt.description_rich->holder->append_copy(docx_io::make_paragraph(extra)));
        }
        mt.description = text::trim(mt.description).empty() ? extra : text::rtrim(mt.description) + "\n\n" + extra;
      }
      if (!mt.status.empty() && mt.end_date.empty()) mt.end_date = mt.status;
    }
  }
}

std::optional<std::vector<std::string>> target_existing_data(Document& doc, const std::string& format) {
  try {
    Model m = format == "legal500" ? l500_read(doc) : chambers::read(doc);
    if (model::is_empty(m)) return std::nullopt;
    std::vector<std::string> out;
    auto plural = [](size_t n, const char* what) {
      return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    std::string who = text::trim(m.firm.name.empty() ? m.department.name : m.firm.name);
    if (!who.empty()) {
      auto u = text::to_u32(who);
      if (u.size() > 60) u.resize(60);
      out.push_back("submitted by: " + text::from_u32(u));
    }
    size_t clients = m.clients.publishable.size() + m.clients.confidential.size();
    if (clients) out.push_back(plural(clients, "client"));
    size_t matters = 0;
    for (const auto* list : {&m.matters_publishable, &m.matters_confidential})
      for (const auto& mt : *list)
        if (!mt.client_name.empty() || !mt.description.empty()) ++matters;
    if (matters) out.push_back(plural(matters, "matter"));
    size_t lawyers = model::all_lawyers(m).size();
    if (lawyers) out.push_back(plural(lawyers, "lawyer"));
    if (out.empty()) return std::nullopt;
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

ReportRecord convert(const std::string& source_path, const std::string& target_path, const std::string& output_path,
                     const LawyerDialog& lawyer_dialog, const LawyerDialog& ranked_dialog, const DataHook& data_hook) {
  docx_io::ContextScope context;  // this conversion's settings, prefixes and pictures; freed on return
  for (auto [path, which] : {std::pair{&source_path, "SOURCE"}, std::pair{&target_path, "TARGET"}})
    assert_regular_input(*path, which);
  for (auto [path, which] : {std::pair{&source_path, "SOURCE"}, std::pair{&target_path, "TARGET"}})
    if (is_legacy_xls(*path))
      throw ConvertError(std::string("Old binary Excel (.xls) is not supported. Open the ") + which +
                         " spreadsheet in Excel and 'Save As' .xlsx (Excel Workbook), then try again.");
  if (xlsx_io::is_xlsx(source_path) || xlsx_io::is_xlsx(target_path))
    return convert_referees(source_path, target_path, output_path);

  auto src = open_doc(source_path, "SOURCE");
  // Neither tree changes until the writing starts: each is identified once.
  std::optional<identify::Pin> src_pin(std::in_place, *src);
  std::string src_fmt = detect_or_refuse(*src, "SOURCE");
  assert_readable_source(*src);
  auto tgt = open_doc(target_path, "TARGET");
  std::optional<identify::Pin> tgt_pin(std::in_place, *tgt);
  std::string tgt_fmt = detect_or_refuse(*tgt, "TARGET");
  assert_fillable_target(*tgt, tgt_fmt);

  // Between Legal 500 forms a matter description travels whole, its press links included.
  const bool whole = src_fmt == "legal500" && tgt_fmt == "legal500";
  Model m;
  {
    docx_io::FlagScope whole_descriptions(&docx_io::Context::whole_descriptions, whole);
    m = read_source(*src, src_fmt);
  }
  const TargetForm form = tgt_fmt == "chambers"                ? TargetForm::Chambers
                          : identify::identify(*tgt).variant == identify::Variant::Older ? TargetForm::Legal500Old
                                                                                          : TargetForm::Legal500;
  std::vector<std::string> hook_notes;
  if (data_hook) hook_notes = data_hook(m);
  if (auto note = stripped_fields_note()) hook_notes.push_back(*note);
  // Everything came from the file as it was opened; a file that changed since is not
  // what the user will look at, so nothing is written from it.
  if (src->changed()) throw source_changed();
  // Everything the write needs from the source is in the model, the picture stash and the
  // colour map now: let its tree go before the target grows.
  docx_io::ColorMap source_colours = docx_io::build_color_map(*src);
  src_pin.reset();
  src.reset();
  tgt_pin.reset();

  ReportRecord rec;
  rec.source_format = src_fmt;
  rec.target_format = tgt_fmt;
  rec.output_path = output_path;
  std::vector<std::string> written;  // check line, the writer's lines
  std::optional<chambers::MatterRoom> room;

  if (src_fmt == tgt_fmt) {
    {
      docx_io::ColorMapScope colours(std::move(source_colours));
      auto missing = missing_fields(*tgt, tgt_fmt);
      if (!missing.empty())
        written.push_back("Target-template check — this form has no field for: " + join_labels(missing) +
                          ". Anything you had there was NOT transferred; add it manually or use the full submission "
                          "form.");
      room = write_target(*tgt, tgt_fmt, m, written);
    }
    if (model::is_empty(m))
      rec.warnings.emplace_back("WARNING: the source file looks EMPTY — did you select a FILLED last-year form?");
    rec.warnings.insert(rec.warnings.end(), hook_notes.begin(), hook_notes.end());
    auto checklist = carry_forward_report(m);
    rec.warnings.insert(rec.warnings.end(), checklist.begin(), checklist.end());
    rec.warnings.insert(rec.warnings.end(), written.begin(), written.end());
    rec.direction = FORMAT_LABEL.at(src_fmt) + " → " + FORMAT_LABEL.at(tgt_fmt) + " (carry-forward / new year)";
    rec.summary = summary(m);
    save_and_check(rec, m, room, std::move(tgt), output_path, form, whole);
    return rec;
  }

  bool assigned = false;
  if (src_fmt == "chambers" && tgt_fmt == "legal500" && lawyer_dialog) {
    auto persons = model::all_lawyers(m);
    if (!persons.empty()) {
      auto answers = lawyer_dialog(persons);
      if (!answers) throw Cancelled();
      assign_tiers(m, *answers);
      assigned = true;
    }
  }
  if (src_fmt == "legal500" && tgt_fmt == "chambers" && ranked_dialog) {
    label_tiers(m);
    auto persons = model::all_lawyers(m);
    if (!persons.empty()) {
      auto answers = ranked_dialog(persons);
      if (!answers) throw Cancelled();
      assign_ranked(m, *answers);
    }
  }

  std::vector<std::string> early;
  {
    docx_io::ColorMapScope colours(std::move(source_colours));
    early = mapping::unmapped_notes(m, tgt_fmt, assigned);
    if (tgt_fmt == "legal500") {
      prepare_for_legal500(m);
      if (identify::identify(*tgt).variant == identify::Variant::Older) {
        auto missing = legal500_old::matter_coverage(*tgt).second;
        if (!missing.empty())
          written.push_back("Target-template check — these matter fields were NOT found in this template: " +
                            join_labels(missing) + ". They cannot be filled; verify the template wording.");
      }
      l500_write(*tgt, m, written);
    } else {
      auto missing = chambers::template_coverage(*tgt);
      if (!missing.empty())
        written.push_back("Target-template check — this Chambers form has no field for: " + join_labels(missing) +
                          ". Anything you had there was NOT transferred; add it manually or use the full submission "
                          "form.");
      bool feedback = !m.department.rankings_feedback.empty() || model::has_rich(m.department.rankings_feedback_rich);
      room = chambers::write(*tgt, m, written);
      if (feedback) written.emplace_back("Legal 500 feedback on rankings/commentary was written to Chambers C2.");
    }
  }
  if (model::is_empty(m))
    rec.warnings.emplace_back(
        "WARNING: the source file looks EMPTY (no firm name and no matters). Did you select a FILLED form rather "
        "than a blank template?");
  rec.warnings.insert(rec.warnings.end(), hook_notes.begin(), hook_notes.end());
  rec.warnings.insert(rec.warnings.end(), early.begin(), early.end());
  for (auto& n : mapping::unmapped_notes(m, tgt_fmt, assigned))
    if (std::find(early.begin(), early.end(), n) == early.end()) rec.warnings.push_back(n);
  rec.warnings.insert(rec.warnings.end(), written.begin(), written.end());
  rec.direction = mapping::DIRECTION_LABEL.at(src_fmt + "->" + tgt_fmt);
  rec.summary = summary(m);
  save_and_check(rec, m, room, std::move(tgt), output_path, form, whole);
  return rec;
}

}  // namespace qv::convert
