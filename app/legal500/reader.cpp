// Reads a filled current-form Legal 500 submission into the canonical model.
#include "legal500/grammar.h"
#include "legal500/legal500.h"
#include "legal500/layout.h"

#include "docx_io/element.h"
#include "docx_io/repsec.h"
#include "docx_io/rich.h"
#include "docx_io/text.h"
#include "util/text.h"

#include <functional>

namespace qv::legal500 {

using docx_io::Node;
using docx_io::Rels;

namespace {

using Joiner = std::function<std::string(const std::vector<std::string>&)>;

// Controls are looked up through an index: of the whole document, or of one item.
using Scope = docx_io::SdtIndex;

// A control that lost its placeholder flag still shows the form's wording, not an answer.
std::string val(const Scope& scope, const std::string& tag) { return answer(docx_io::get_sdt_text(scope.first(tag))); }

// The first candidate with a control wins, even when that control is empty.
Node first_control(const Scope& scope, const std::vector<std::string>& tags) {
  for (const auto& tag : tags) {
    if (auto c = scope.first(tag)) return c;
  }
  return {};
}

// Text comes from the one control that first_control picks, so when that control reads as blank or
// as form wording the later tags are not tried.
std::string val_any(const Scope& scope, const std::vector<std::string>& tags) {
  return answer(docx_io::get_sdt_text(first_control(scope, tags)));
}

// A cell holding only form wording becomes "" and keeps its place, so index k in the result is
// still column k of the row.
std::vector<std::string> row_values(Node row) {
  std::vector<std::string> out;
  for (auto cell : docx_io::row_cells(row)) out.push_back(answer(docx_io::cell_text(cell)));
  return out;
}

// One record per filled item; values in the order of the row's cells, "" past the last cell.
std::vector<std::vector<std::string>> read_table(const docx_io::SdtIndex& doc, const char* tag, size_t nkeys) {
  std::vector<std::vector<std::string>> out;
  auto section = docx_io::find_repsec_by_tag(doc, tag);
  if (!section) return out;
  for (auto item : docx_io::repsec_items(section)) {
    auto row = first_row(item);
    if (!row) continue;
    auto values = row_values(row);
    // Pads short rows and cuts long ones to nkeys values. Callers index the record without
    // checking its length, so nkeys must cover the highest index they use.
    values.resize(nkeys);
    bool filled = false;
    for (const auto& v : values) filled = filled || !v.empty();
    if (filled) out.push_back(std::move(values));
  }
  return out;
}

// Each item gives one string built from its first row, and items that come out blank are dropped.
// A joiner receives the row with its blank cells kept, so it can tell the columns apart; without
// one the filled cells are joined by a space, so {"France", "", "Spain"} becomes "France Spain".
std::vector<std::string> read_nested_list(const docx_io::SdtIndex& item, const std::string& tag, const Joiner& joiner) {
  std::vector<std::string> out;
  auto section = docx_io::find_repsec_by_tag(item, tag);
  if (!section) return out;
  for (auto sub : docx_io::repsec_items(section)) {
    auto row = first_row(sub);
    if (!row) continue;
    auto cells = row_values(row);
    std::string entry;
    if (joiner) {
      entry = joiner(cells);
    } else {
      std::vector<std::string> filled;
      for (auto& c : cells) {
        if (!c.empty()) filled.push_back(c);
      }
      entry = text::trim(text::join(filled, " "));
    }
    if (!entry.empty()) out.push_back(entry);
  }
  return out;
}

std::string read_matter_title(Node item) {
  auto cell = matter_header_cell(item);
  return cell ? read_matter_title_text(docx_io::cell_text(cell)) : "";
}

// The section is found through the client name control inside it. An item counts as a matter when
// it has a client name, a description or a title; a number, a date or a value alone does not keep
// it.
std::vector<model::Matter> read_matters(const docx_io::SdtIndex& doc, const char* kind, const Rels& rels) {
  std::vector<model::Matter> out;
  const auto t = matter_tags(kind);
  auto section = docx_io::find_repsec_by_inner_tag(doc, t.name);
  if (!section) return out;
  for (auto item : docx_io::repsec_items(section)) {
    // A dozen lookups per matter: the item's share of the document's index serves them all.
    const docx_io::SdtIndex controls(doc, item);
    auto m = model::blank_matter();
    m.title = read_matter_title(item);
    if (auto cell = matter_header_cell(item)) m.number = read_matter_number(docx_io::cell_text(cell));
    m.client_name = val(controls, t.name);
    m.industry = val(controls, t.industry);

    auto desc = controls.first(t.description);
    if (desc && !docx_io::is_placeholder_shown(desc)) {
      auto split = docx_io::extract_press_links(docx_io::sdt_content(desc), rels);
      // The plain text is taken before the narrative is moved out on the next line. Both the rich
      // form and the links are kept only beside a non-empty plain description.
      m.description = answer(docx_io::paragraphs_text(split.narrative.paragraphs));
      if (!m.description.empty() && !split.narrative.empty()) m.description_rich = std::move(split.narrative);
      if (!m.description.empty() && !split.links.empty()) m.other_info = text::join(split.links, "\n");
    } else {
      m.description = val(controls, t.description);
    }

    m.value = val(controls, t.value);
    m.start_date = val(controls, t.start);
    m.end_date = val(controls, t.end);
    m.cross_border = docx_io::get_checkbox(controls.first(t.cross)).value_or(false);

    m.jurisdictions = read_nested_list(controls, t.juris, nullptr);
    std::vector<std::string> named;
    // An N/A entry stays in jurisdictions but is left out of the joined text, so "France", an N/A
    // entry and "Spain" give "France, Spain".
    for (const auto& j : m.jurisdictions) {
      if (!model::is_na(j)) named.push_back(j);
    }
    m.cross_border_text = text::join(named, ", ");
    m.lead_lawyer = read_nested_list(controls, t.lead, join_person);
    m.other_team = read_nested_list(controls, t.team, join_person);
    // write_nested_list fills an empty firms list with "N/A"; filtering such entries keeps that
    // fill from coming back as a firm.
    for (auto& f : read_nested_list(controls, t.firms, join_firm)) {
      if (!model::is_na(f)) m.other_firms.push_back(std::move(f));
    }

    if (!m.client_name.empty() || !m.description.empty() || !m.title.empty()) out.push_back(std::move(m));
  }
  return out;
}

// Returns a reference into the slot, so the slot must outlive the result. A field the slot lacks
// yields the static empty list, whose reference stays valid after the call.
const std::vector<std::string>& slot_tags(const SlotMap& slot, std::string_view field) {
  static const std::vector<std::string> none;
  for (const auto& f : slot) {
    if (f.field == field) return f.tags;
  }
  return none;
}

// A rich answer: its paragraphs, and their text one paragraph a line; nothing for the form's wording.
void rich_value(Node control, const Rels& rels, std::string& plain, model::Rich& rich) {
  rich = docx_io::sdt_paragraphs(control, rels);
  plain = rich ? answer(docx_io::paragraphs_text(rich->paragraphs)) : answer(docx_io::get_sdt_text(control));
  if (plain.empty()) rich.reset();
}

model::Person person_read(const Scope& scope, const SlotMap& slot, const Rels& rels) {
  model::Person p;
  for (const auto& f : slot) {
    auto v = val_any(scope, f.tags);
    if (f.field == "name") p.name = v;
    else if (f.field == "location") p.location = v;
    else if (f.field == "ranked_prev") p.ranked_prev = v;
    else if (f.field == "supporting") p.supporting = v;
  }
  // read_group drops a person without a name, so the rich reading is made for named people only.
  // It replaces the plain supporting text set in the loop, so that both forms come from the same
  // control.
  if (!p.name.empty()) {
    if (auto c = first_control(scope, slot_tags(slot, "supporting"))) rich_value(c, rels, p.supporting, p.supporting_rich);
  }
  return p;
}

// Fixed slots are looked up in the whole document, repeating items each within their own share of
// the index, because every item is read with the same repeat tags. Unnamed slots leave no gap:
// with only the first and third slot filled, the result holds two people at positions 0 and 1.
std::vector<model::Person> read_group(const docx_io::SdtIndex& doc, const std::vector<SlotMap>& fixed,
                                      const SlotMap& repeat, const char* inner, const Rels& rels) {
  std::vector<model::Person> out;
  for (const auto& slot : fixed) {
    auto p = person_read(doc, slot, rels);
    if (!p.name.empty()) out.push_back(std::move(p));
  }
  if (auto section = docx_io::find_repsec_by_inner_tag(doc, inner)) {
    for (auto item : docx_io::repsec_items(section)) {
      auto p = person_read(Scope(doc, item), repeat, rels);
      if (!p.name.empty()) out.push_back(std::move(p));
    }
  }
  return out;
}

std::string practice_from_list(const std::string& shown) {
  // A list entry may carry the country in front: "United Kingdom - Banking and finance".
  for (const char* sep : {" - ", " \u2013 "}) {
    // Cuts at the first separator found, trying the hyphen before the en dash. In the example
    // above the separator starts at byte 14 and is 3 bytes long, so the text from byte 17 on,
    // "Banking and finance", is returned.
    if (auto pos = shown.find(sep); pos != std::string::npos) return shown.substr(pos + std::string_view(sep).size());
  }
  return shown;
}

model::Lawyers read_lawyers(const docx_io::SdtIndex& doc, const Rels& rels) {
  model::Lawyers l;
  l.leading_individuals = read_group(doc, LEADING_FIXED, LEADING_REPEAT, LEADING_INNER, rels);
  l.next_gen = read_group(doc, NEXTGEN_FIXED, NEXTGEN_REPEAT, NEXTGEN_INNER, rels);
  l.rising_stars = read_group(doc, RISING_FIXED, RISING_REPEAT, RISING_INNER, rels);
  return l;
}

}  // namespace

model::Lawyers read_lawyers(Node root, const Rels& rels) { return read_lawyers(docx_io::SdtIndex(root), rels); }

model::Model read(docx_io::Document& doc) {
  docx_io::set_image_source(doc);
  const Rels& rels = doc.rels;
  // The tree is only read from here on: one walk serves every lookup by tag.
  const docx_io::SdtIndex root(doc.root);

  auto m = model::blank_canonical();
  m.firm.name = val(root, TAG_FIRM_NAME);
  m.firm.jurisdiction = val(root, TAG_COUNTRY);
  auto typed = val(root, TAG_PRACTICE_TEXT);
  auto listed = val(root, TAG_PRACTICE_DROPDOWN);
  // The free-text box wins over the list, and only a list choice loses its country prefix; typed
  // text keeps any dash it contains. The writer uses the box for an area the list lacks.
  m.firm.practice_area = !typed.empty() ? typed : listed.empty() ? "" : practice_from_list(listed);

  if (auto contact = read_table(root, TAG_CONTACT, CONTACT_KEYS.size()); !contact.empty()) {
    // Only the first filled record becomes the contact. The four fixed indexes need CONTACT_KEYS
    // to have at least four entries, since read_table sizes each record by it.
    const auto& c = contact.front();
    m.firm.contact = {c[0], c[1], c[2], c[3]};
  }

  auto& d = m.department;
  d.name = val(root, TAG_TEAM_NAME);
  d.num_partners = val(root, TAG_NUM_PARTNERS);
  d.num_other = val(root, TAG_NUM_NON_PARTNERS);
  auto rich_field = [&](const char* tag, std::string& plain, model::Rich& rich) {
    rich_value(root.first(tag), rels, plain, rich);
  };
  rich_field(TAG_DIFFERENTIATOR, d.best_known_for, d.best_known_for_rich);
  rich_field(TAG_INITIATIVES, d.initiatives_innovation, d.initiatives_innovation_rich);
  rich_field(TAG_RANKINGS_FEEDBACK, d.rankings_feedback, d.rankings_feedback_rich);

  for (auto& r : read_table(root, TAG_HEADS, HEAD_KEYS.size())) {
    model::Head h;
    h.name = r[0];
    h.location = r[1];
    d.heads.push_back(std::move(h));
  }
  for (auto& r : read_table(root, TAG_ARRIVALS, HIRE_KEYS.size())) {
    d.hires_departures.push_back(hire_from_row(r));
  }
  for (auto& r : read_table(root, TAG_CLIENTS_PUBLISHABLE, CLIENT_KEYS.size()))
    m.clients.publishable.push_back({r[0], model::yesno(r[1])});
  for (auto& r : read_table(root, TAG_CLIENTS_CONFIDENTIAL, CLIENT_KEYS.size()))
    m.clients.confidential.push_back({r[0], model::yesno(r[1])});

  m.matters_publishable = read_matters(root, KIND_PUBLISHABLE, rels);
  m.matters_confidential = read_matters(root, KIND_CONFIDENTIAL, rels);
  m.lawyers = read_lawyers(root, rels);
  return m;
}

}  // namespace qv::legal500
