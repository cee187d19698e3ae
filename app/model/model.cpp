/*
 * Normalises form answers, judges whether a record holds anything, lists press items and lawyers,
 * and turns the whole record into JSON. The text helpers trim and lower-case a copy before
 * comparing, so letter case and outer blanks never decide a match. The JSON side works bottom up:
 * small helpers turn persons, clients and rich answers into values, the matter overload uses them,
 * and the model overload calls it for both matter lists. ordered_json keeps insertion order, so
 * the order of the assignments is the order of the exported keys.
 */
#include "model/model.h"

#include "docx_io/text.h"
#include "util/text.h"

#include <algorithm>

namespace qv::model {

// Entries must be trimmed and in lower case, because clean compares them with text already treated
// that way; an entry with a capital letter would never match.
const std::vector<std::string> PLACEHOLDERS = {
    "",
    "choose an item.",
    "enter text here.",
    "select practice area",
    "select practice area here",
    "click or tap here to enter text.",
};

std::string clean(std::string_view value) {
  std::string t = text::trim(value);
  // Lower-casing shrinks UTF-8 at most fourfold (a character takes four bytes at most and
  // lowers to one at least): a longer text is no placeholder, and answers mostly are.
  static const size_t longest = [] {
    size_t n = 0;
    for (const auto& p : PLACEHOLDERS) n = std::max(n, p.size());
    return n;
  }();
  // The longest entry, "click or tap here to enter text.", has 32 bytes, so the limit is 128: an
  // answer of 129 bytes returns here without being lowered or searched.
  if (t.size() > 4 * longest) return t;
  std::string low = text::lower(t);
  // Only the lowered copy is compared; a real answer is returned from t with its own capitals.
  if (std::find(PLACEHOLDERS.begin(), PLACEHOLDERS.end(), low) != PLACEHOLDERS.end()) return {};
  return t;
}

// The whole trimmed answer must match: " N/A " counts, while "none so far" and an empty answer do
// not.
bool is_na(std::string_view value) {
  std::string v = text::lower(text::trim(value));
  return v == "n/a" || v == "na" || v == "none";
}

std::string yesno(std::string_view value) {
  // "new" counts as a yes, as does the Polish "tak"; "nie" below is its no. An answer on neither
  // list, such as "yes, partly", gives "".
  static const std::vector<std::string> yes = {"y", "new", "tak", "yes", "true"};
  static const std::vector<std::string> no = {"n", "no", "nie", "false"};
  std::string v = text::lower(text::trim(value));
  if (std::find(yes.begin(), yes.end(), v) != yes.end()) return "Yes";
  if (std::find(no.begin(), no.end(), v) != no.end()) return "No";
  return {};
}

// Looks at chosen fields only: a model with just a practice area, a contact or department texts
// still counts as empty. Nothing is trimmed here, so a name made of blanks counts as content.
bool is_empty(const Model& m) {
  if (!m.firm.name.empty() || !m.department.name.empty()) return false;
  if (!m.clients.publishable.empty() || !m.clients.confidential.empty()) return false;
  if (!m.department.heads.empty() || !m.department.hires_departures.empty()) return false;
  const auto& l = m.lawyers;
  if (!l.leading_individuals.empty() || !l.next_gen.empty() || !l.rising_stars.empty()) return false;
  // A matter counts here by its client name alone, a narrower test than matter_has_content: one
  // with only a title leaves the model empty.
  for (const auto* list : {&m.matters_publishable, &m.matters_confidential})
    for (const auto& mt : *list)
      if (!mt.client_name.empty()) return false;
  return true;
}

// The number is not consulted, so a matter holding only number "3" has no content; links and rich
// texts are not consulted either. Strings are trimmed first, so blanks do not count.
bool matter_has_content(const Matter& m) {
  for (const std::string* s : {&m.title, &m.client_name, &m.description, &m.value, &m.industry, &m.other_info,
                               &m.start_date, &m.end_date, &m.status, &m.cross_border_text})
    if (!text::trim(*s).empty()) return true;
  for (const auto* list : {&m.jurisdictions, &m.lead_lawyer, &m.other_team, &m.other_firms})
    for (const auto& e : *list)
      if (!text::trim(e).empty()) return true;
  // With every text blank, a set cross-border flag is still content.
  return m.cross_border;
}

std::vector<PressItem> press_items(const Matter& m) {
  // An unset list and a set but empty one both fall through to the links.
  if (m.other_info_press && !m.other_info_press->empty()) return *m.other_info_press;
  std::vector<PressItem> out;
  for (const auto& [display, url] : m.other_info_links)
    if (!url.empty()) {
      // A link with text "" and a URL shows the URL in all three fields; one without a URL was
      // skipped above, whatever its text.
      const std::string& shown = display.empty() ? url : display;
      out.push_back({shown, shown, url});
    }
  return out;
}

// The pointers lead into m's own vectors, so they hold only while m lives and those lists are not
// resized; do not pass a temporary.
std::vector<const Person*> all_lawyers(const Model& m) {
  std::vector<const Person*> out;
  for (const auto* tier : {&m.lawyers.leading_individuals, &m.lawyers.next_gen, &m.lawyers.rising_stars})
    for (const auto& p : *tier) out.push_back(&p);
  return out;
}

// ------------------------------------------------------------------ JSON

namespace {
using J = nlohmann::ordered_json;

J rich_json(const Rich& r) {
  // nullptr becomes a JSON null, so the caller's key stays in the export.
  if (!has_rich(r)) return nullptr;
  J a = J::array();
  for (auto p : r->paragraphs) a.push_back(docx_io::para_text_with_breaks(p));
  return a;
}

// An unset value leaves the key out altogether, unlike a rich answer's null; a value set to "" is
// still written.
void opt(J& j, const char* key, const std::optional<std::string>& v) {
  if (v) j[key] = *v;
}

J person_json(const Person& p) {
  J j;
  j["name"] = p.name;
  j["location"] = p.location;
  j["ranked_prev"] = p.ranked_prev;
  j["supporting"] = p.supporting;
  j["supporting_rich"] = rich_json(p.supporting_rich);
  opt(j, "ch_partner", p.ch_partner);
  opt(j, "ch_ranked", p.ch_ranked);
  opt(j, "ch_leave", p.ch_leave);
  opt(j, "ranked", p.ranked);
  opt(j, "_tier_label", p.tier_label);
  return j;
}

J persons(const std::vector<Person>& v) {
  // Starting from an explicit array makes an empty list export as [], where a default J would be
  // null.
  J a = J::array();
  for (const auto& p : v) a.push_back(person_json(p));
  return a;
}

J clients(const std::vector<Client>& v) {
  J a = J::array();
  // The library reads a brace list of pairs that each begin with a string as an object, which
  // gives the keys "name" and "new".
  for (const auto& c : v) a.push_back(J{{"name", c.name}, {"new", c.new_}});
  return a;
}
}  // namespace

J to_json(const Matter& m) {
  J j;
  j["client_name"] = m.client_name;
  j["industry"] = m.industry;
  j["title"] = m.title;
  j["number"] = m.number;
  j["description"] = m.description;
  j["value"] = m.value;
  j["cross_border"] = m.cross_border;
  j["jurisdictions"] = m.jurisdictions;
  j["cross_border_text"] = m.cross_border_text;
  j["lead_lawyer"] = m.lead_lawyer;
  j["other_team"] = m.other_team;
  j["other_firms"] = m.other_firms;
  j["start_date"] = m.start_date;
  j["end_date"] = m.end_date;
  j["status"] = m.status;
  j["other_info"] = m.other_info;
  J links = J::array();
  for (const auto& [d, u] : m.other_info_links) links.push_back(J::array({d, u}));
  j["other_info_links"] = links;
  j["description_rich"] = rich_json(m.description_rich);
  // Tested before the call so that an unset value adds no key, where description_rich is written
  // as null.
  if (m.client_name_rich) j["client_name_rich"] = rich_json(m.client_name_rich);
  // A set but empty list is exported as [], although press_items treats it like an unset one.
  if (m.other_info_press) {
    J press = J::array();
    for (const auto& p : *m.other_info_press) press.push_back(J::array({p.line, p.display, p.url}));
    j["other_info_press"] = press;
  }
  return j;
}

J to_json(const Model& m) {
  J j;
  const auto& f = m.firm;
  j["firm"] = J{{"name", f.name},
                {"practice_area", f.practice_area},
                {"jurisdiction", f.jurisdiction},
                {"contact",
                 J{{"name", f.contact.name}, {"job", f.contact.job}, {"email", f.contact.email}, {"phone", f.contact.phone}}}};
  const auto& d = m.department;
  J dep;
  dep["name"] = d.name;
  dep["num_partners"] = d.num_partners;
  dep["num_other"] = d.num_other;
  dep["best_known_for"] = d.best_known_for;
  dep["best_known_for_rich"] = rich_json(d.best_known_for_rich);
  dep["initiatives_innovation"] = d.initiatives_innovation;
  dep["initiatives_innovation_rich"] = rich_json(d.initiatives_innovation_rich);
  dep["rankings_feedback"] = d.rankings_feedback;
  dep["rankings_feedback_rich"] = rich_json(d.rankings_feedback_rich);
  J heads = J::array();
  for (const auto& h : d.heads) {
    J hj;
    hj["name"] = h.name;
    opt(hj, "email", h.email);
    opt(hj, "phone", h.phone);
    opt(hj, "location", h.location);
    heads.push_back(hj);
  }
  // The assignment copies the array, so the loop must fill it first.
  dep["heads"] = heads;
  J hires = J::array();
  for (const auto& h : d.hires_departures) {
    J hj;
    hj["name"] = h.name;
    hj["change"] = h.change;
    hj["firm"] = h.firm;
    opt(hj, "position", h.position);
    opt(hj, "date", h.date);
    hires.push_back(hj);
  }
  dep["hires_departures"] = hires;
  j["department"] = dep;
  j["lawyers"] = J{{"leading_individuals", persons(m.lawyers.leading_individuals)},
                   {"next_gen", persons(m.lawyers.next_gen)},
                   {"rising_stars", persons(m.lawyers.rising_stars)}};
  j["clients"] = J{{"publishable", clients(m.clients.publishable)}, {"confidential", clients(m.clients.confidential)}};
  J pub = J::array(), conf = J::array();
  for (const auto& mt : m.matters_publishable) pub.push_back(to_json(mt));
  for (const auto& mt : m.matters_confidential) conf.push_back(to_json(mt));
  j["matters_publishable"] = pub;
  j["matters_confidential"] = conf;
  return j;
}

}  // namespace qv::model
