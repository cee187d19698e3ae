/*
 * Checks a saved output by reducing two models to flat lists of keyed, normalised answers: the
 * model that was meant to be written and the one read back from the file. Both go through the same
 * answers() with the same target form, so differences of layout cancel out and compare() only has
 * to match keys and values. Referee sheets use their own list builder but the same compare(). A
 * file that cannot be read back gives a Verification with an error text instead of an exception,
 * and add_verification turns either outcome into report lines.
 */
#include "convert/verify.h"

#include "chambers/chambers.h"
#include "chambers/grammar.h"
#include "chambers/layout.h"
#include "convert/driver.h"
#include "docx_io/package.h"
#include "docx_io/rich.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "legal500/grammar.h"
#include "legal500/legal500.h"
#include "legal500_old/legal500_old.h"
#include "util/text.h"
#include "xlsx_io/xlsx_io.h"

#include <map>
#include <set>
#include <unordered_map>

namespace qv::convert {

namespace {

using model::Matter;
using model::Model;

// A URL ends at white space, a closing bracket or a quotation mark, so one written inside brackets
// or quotes does not swallow them. Shared by norm, which removes URLs, and collect_urls, which
// gathers them.
const text::Regex& url_re() {
  static const text::Regex re(R"(https?://[^\s)\]>"”]+)", text::kIgnoreCase);
  return re;
}

// Drops sentence punctuation caught at the end of a URL, so the same link compares equal whether
// it stood mid-sentence or before a full stop.
std::string clean_url(std::string_view u) { return text::rstrip_chars(text::trim(u), ".,);:"); }

// Text compared by meaning: list bullets that a rich copy spells out, links written as
// "(URL)" or bare URLs (they are checked as links), and white space do not count.
std::string norm(std::string_view s) {
  static const text::Regex bullet(R"(^[ \t]*•[ \t]+)", text::kMultiline);
  static const text::Regex paren_url(R"(\(\s*https?://[^\s)]*\s*\))", text::kIgnoreCase);
  // Each pattern needs a bullet or "://": most texts have neither and skip the regexes.
  std::string t(s);
  // Must run before white space is collapsed: the pattern is anchored to line starts, and
  // collapsing would leave just the first one.
  if (t.find("•") != std::string::npos) t = bullet.sub("", t);
  if (t.find("://") != std::string::npos) {
    // Bracketed URLs go first. The general pattern stops before ")", so on its own it would leave
    // an empty pair of brackets behind in the text.
    t = paren_url.sub("", t);
    t = url_re().sub("", t);
  }
  return text::trim(text::collapse_ws(t));
}

// For values where a difference in capitals is no loss: names used as record keys, and the
// practice area.
std::string norm_ci(std::string_view s) { return text::lower(norm(s)); }

// URLs of a value: its links (rich copies mark them) and URLs written out in its text.
void collect_urls(std::string_view plain, const model::Rich& rich, std::vector<std::string>& out) {
  // Most texts hold no "://" and need no regex.
  auto written = [&](std::string_view t) {
    if (t.find("://") != std::string_view::npos)
      for (const auto& m : url_re().find_all(t)) out.push_back(clean_url(m.group()));
  };
  // The same link may turn up in the plain text, in a marked element and in the paragraph text.
  // Duplicates are kept here; Builder::extras removes them.
  written(plain);
  if (!model::has_rich(rich)) return;
  for (auto p : rich->paragraphs) {
    for (auto e : docx_io::iter_all(p)) {
      if (auto a = e.attribute(docx_io::QV_URL)) out.push_back(clean_url(a.value()));
    }
    written(docx_io::text_of(p));
  }
}

// Counts elements that carry the picture mark. A value without rich content has no pictures to
// count, so the result is 0.
size_t count_pictures(const model::Rich& rich) {
  size_t n = 0;
  if (!model::has_rich(rich)) return n;
  for (auto p : rich->paragraphs)
    for (auto e : docx_io::iter_all(p)) n += static_cast<bool>(e.attribute(docx_io::QV_IMG));
  return n;
}

std::string short_text(const std::string& s) {
  // Measured in code points, so a cut cannot split a UTF-8 character. A text of 80 stays whole;
  // one of 81 is cut to 79 and gets an ellipsis, which keeps the result within 80.
  auto u = text::to_u32(text::collapse_ws(s));
  if (u.size() <= 80) return text::from_u32(u);
  u.resize(79);
  return text::trim(text::from_u32(u)) + "…";
}

// Gathers the answers of one model for one target form. An item names the record an answer belongs
// to, and is empty for firm and department answers; the key names the answer within it. The text
// for the user and the normalised value are kept side by side, so a report can quote the former
// while the comparison uses the latter.
class Builder {
 public:
  explicit Builder(TargetForm form) : form(form) {}

  // The same few partners lead most matters, and the same firms recur: each entry is
  // parsed once.
  using Memo = std::unordered_map<std::string, std::string>;
  // Returns a reference into the memo, which stays valid when later entries are added because
  // unordered_map does not move its elements. A memo must be used with one parse function only,
  // since the text alone is its key.
  const std::string& entry(Memo& memo, std::string (*parse)(TargetForm, const std::string&), const std::string& e) {
    auto it = memo.find(e);
    if (it == memo.end()) it = memo.emplace(e, parse(form, e)).first;
    return it->second;
  }
  // Kept apart because the same text can give different results when parsed as a person and as a
  // firm.
  Memo people, firms;

  // A plain answer; nothing when its normalised value is empty.
  void add(const std::string& item, const std::string& where, const std::string& key, const std::string& field,
           const std::string& shown, const std::string& value) {
    if (value.empty()) return;
    out.push_back({item, item + "/" + key, where, field, value, text::trim(shown), false});
  }
  void text(const std::string& item, const std::string& where, const std::string& key, const std::string& field,
            const std::string& shown) {
    add(item, where, key, field, shown, norm(shown));
  }
  // Entries of a list: each one is found or not, in any order.
  void entries(const std::string& item, const std::string& where, const std::string& key, const std::string& field,
               const std::vector<std::string>& shown, const std::vector<std::string>& values) {
    // Counts repeats, so an entry listed twice gets the keys "…#1" and "…#2". If the output holds
    // it once, exactly one is reported missing.
    std::map<std::string, int> seen;
    for (size_t i = 0; i < values.size(); ++i) {
      // shown and values run in parallel: values[i] is the normalised form of shown[i]. Callers
      // must leave empty values in place to keep the two aligned; they are skipped here.
      if (values[i].empty()) continue;
      int k = ++seen[values[i]];
      // The value is part of the key, so order does not matter, and an altered entry is reported
      // as missing rather than as different.
      out.push_back({item, item + "/" + key + "/" + values[i] + "#" + std::to_string(k), where,
                     field + " “" + short_text(shown[i]) + "”", values[i], text::trim(shown[i]), true});
    }
  }
  // The links and pictures of a formatted value.
  void extras(const std::string& item, const std::string& where, const std::string& key, std::string_view plain,
              const model::Rich& rich, std::vector<std::string> more_urls = {}) {
    // more_urls is the function's own copy, so the links found in the value can be appended to
    // those the caller already knew.
    collect_urls(plain, rich, more_urls);
    std::set<std::string> once;
    for (const auto& u : more_urls) {
      // A link counts once per key however often it occurs, so an output that repeats it less
      // often still passes.
      if (u.empty() || !once.insert(u).second) continue;
      out.push_back({item, item + "/" + key + "/link/" + u, where, "link to " + u, u, u, true});
    }
    // Pictures are compared by number alone: 3 expected and 2 found is reported as a difference,
    // and none found as a missing answer. No answer is recorded when the expected value has none.
    if (size_t n = count_pictures(rich))
      add(item, where, key + "/pictures", n == 1 ? "picture" : "pictures", std::to_string(n), std::to_string(n));
  }

  // A formatted value: the text of its paragraphs, which readers join more alike than
  // they join the plain copy.
  void rich_text(const std::string& item, const std::string& where, const std::string& key, const std::string& field,
                 const std::string& plain, const model::Rich& rich) {
    // Without rich content the plain copy is the only text there is, so it is compared instead.
    if (!model::has_rich(rich)) return text(item, where, key, field, plain);
    std::vector<std::string> lines;
    for (auto p : rich->paragraphs) lines.push_back(docx_io::para_text_with_breaks(p));
    const std::string shown = text::trim(text::join(lines, "\n"));
    add(item, where, key, field, shown, norm(shown));
  }

  TargetForm form;
  Answers out;
};

// Builds the label a user sees, such as "Head of department 2 (Name)". The number is taken as
// given, so callers pass it counted from 1.
std::string item_name(const std::string& kind, size_t n, const std::string& name) {
  std::string s = kind + " " + std::to_string(n);
  std::string t = text::trim(name);
  return t.empty() ? s : s + " (" + t + ")";
}

// Keys of records matched by name: the name, numbered when it repeats.
class NameKeys {
 public:
  // Two clients called "Acme" and "ACME" get "client/pub/acme#1" and "client/pub/acme#2". Records
  // can therefore change places without being reported, as long as those with equal names keep
  // their order. An empty name is numbered in the same way.
  std::string next(const std::string& prefix, const std::string& name) {
    std::string n = norm_ci(name);
    return prefix + "/" + n + "#" + std::to_string(++seen_[prefix + "/" + n]);
  }

 private:
  std::map<std::string, int> seen_;
};

// For the Legal 500 forms the entry is split into its parts and joined again, so two spellings
// that split alike compare equal. A Chambers entry is compared as a single text.
std::string person_entry(TargetForm form, const std::string& e) {
  if (form == TargetForm::Chambers) return norm(e);
  auto parts = legal500::split_person(e);
  return norm(legal500::join_person({parts.begin(), parts.end()}));
}

// Works like person_entry, except that a Chambers entry first goes through firm_commas, so both
// sides have the same separators.
std::string firm_entry(TargetForm form, const std::string& e) {
  if (form == TargetForm::Chambers) return norm(chambers::firm_commas(e));
  auto parts = legal500::split_firm(e);
  return norm(legal500::join_firm({parts.begin(), parts.end()}));
}

// The older form's writer follows a description with its press citations, one paragraph
// each, under an "Additional information:" label; its reader keeps a citation that has
// text beside its link as part of the description.
model::Rich with_old_form_press(const Matter& m) {
  const std::vector<model::PressItem> items = model::press_items(m);
  // Without citations the description goes back unchanged, and if it has no rich content either,
  // rich_text falls back to the plain text.
  if (items.empty()) return m.description_rich;
  model::RichText out;
  bool labelled = false;
  if (model::has_rich(m.description_rich)) {
    for (auto p : m.description_rich->paragraphs) {
      // Paragraphs are copied into the new value's own holder, so adding the label and citations
      // leaves the matter untouched.
      out.paragraphs.push_back(out.holder->append_copy(p));
      labelled = labelled || text::starts_with(text::lower(text::trim(docx_io::para_text_with_breaks(p))),
                                               "additional information:");
    }
  } else {
    // append_copy runs before the temporary paragraph is destroyed at the end of the statement;
    // keeping its bare node for later would leave it dangling.
    out.paragraphs.push_back(out.holder->append_copy(docx_io::make_paragraph(m.description).node()));
    labelled = text::contains(text::lower(m.description), "additional information:");
  }
  // This function also runs on the model read back, whose description may already contain the
  // label. Adding a second one would make equal texts differ.
  if (!labelled) out.paragraphs.push_back(out.holder->append_copy(docx_io::make_paragraph("Additional information:").node()));
  for (const auto& it : items) {
    // An empty display text is ruled out first, because find("") returns 0 and would pass for a
    // match at the start of the line.
    size_t at = it.display.empty() ? std::string::npos : it.line.find(it.display);
    std::string shown, beside;
    if (at != std::string::npos) {
      shown = it.line;
      // What is left of the line without the link text. For the line "Daily News, front page" and
      // the display "Daily News" this is ", front page", so the citation is kept; a line that is
      // just "Daily News" leaves nothing and is skipped below.
      beside = it.line.substr(0, at) + it.line.substr(at + it.display.size());
    } else {
      shown = it.line.empty() ? "" : (it.display.empty() ? it.url : it.display) + "  " + it.line;
      beside = it.line;
    }
    if (!text::trim(beside).empty())
      out.paragraphs.push_back(out.holder->append_copy(docx_io::make_paragraph(shown).node()));
  }
  return out;
}

// Matters are matched by position, not by name: i counts from 0 within its list, and the third
// publishable one becomes "matter/pub/3". The written and the reread lists must therefore be in
// the same order.
void matter_answers(Builder& b, const Matter& m, bool pub, size_t i) {
  const TargetForm form = b.form;
  const bool chambers = form == TargetForm::Chambers;
  // The matter's own number serves the label shown to the user. The key uses the position instead,
  // so a renumbered matter is still matched.
  std::string number = chambers ? "" : text::trim(m.number);
  if (number.empty()) number = std::to_string(i + 1);
  const std::string item = std::string("matter/") + (pub ? "pub/" : "conf/") + std::to_string(i + 1);
  const std::string title = text::trim(m.title);
  const std::string where = (pub ? "Publishable matter " : "Non-publishable matter ") + number +
                            (title.empty() && m.client_name.empty() ? "" : " (" + (title.empty() ? m.client_name : title) + ")");
  b.text(item, where, "title", "title", m.title);
  b.text(item, where, "client", "client name", m.client_name);
  if (!chambers) b.text(item, where, "industry", "industry", m.industry);
  if (form == TargetForm::Legal500Old)
    b.rich_text(item, where, "description", "description", m.description, with_old_form_press(m));
  else
    b.rich_text(item, where, "description", "description", m.description, m.description_rich);
  b.text(item, where, "value", "deal value", m.value);
  std::vector<std::string> more_urls;
  // Links kept in separate fields are added to those found in the texts, so a link passes wherever
  // in the description or the other information it ended up.
  for (const auto& [display, url] : m.other_info_links) more_urls.push_back(clean_url(url));
  if (m.other_info_press)
    for (const auto& p : *m.other_info_press) more_urls.push_back(clean_url(p.url));
  // From a Legal 500 source the other information is the press URLs; elsewhere it is prose.
  b.extras(item, where, "description", m.description + "\n" + m.other_info, m.description_rich, more_urls);

  // Pushes one value per entry, even an empty one, because entries() pairs the two lists by index.
  auto people = [&](const char* key, const char* field, const std::vector<std::string>& list) {
    std::vector<std::string> values;
    for (const auto& e : list) values.push_back(b.entry(b.people, person_entry, e));
    b.entries(item, where, key, field, list, values);
  };
  std::vector<std::string> firms;
  for (const auto& f : m.other_firms) firms.push_back(b.entry(b.firms, firm_entry, f));

  if (chambers) {
    // The cross-border answer and the dates are compared in the single text that the Chambers
    // formatters make of several fields, so it does not matter how the reader divides them up
    // again.
    const std::string cross = chambers::format_cross(m);
    b.text(item, where, "cross", "cross-border answer", cross);
    people("lead", "lead lawyer", m.lead_lawyer);
    people("team", "team member", m.other_team);
    b.entries(item, where, "firms", "other firm", m.other_firms, firms);
    b.text(item, where, "dates", "date or status", chambers::format_dates_status(m));
    // Separators left at either end are stripped before comparing: "| Advised on tax -" becomes
    // "Advised on tax". Other information made up of separators alone gives an empty value and is
    // not checked.
    b.add(item, where, "other", "other information", m.other_info,
          norm(text::strip_chars(norm(m.other_info), " |·-—:")));
    return;
  }
  // Recorded just for a cross-border matter, so nothing is checked here when the flag is off.
  if (m.cross_border) b.add(item, where, "cross", "cross-border answer", "Yes", "yes");
  // The free text takes precedence over the list of jurisdictions. The marker is stripped because
  // the yes/no answer is checked separately above, and a "not applicable" value is no answer to
  // look for.
  std::string juris = text::trim(m.cross_border_text);
  if (juris.empty()) juris = text::join(m.jurisdictions, ", ");
  juris = legal500::strip_cross_marker(juris);
  if (!model::is_na(juris)) b.text(item, where, "juris", "jurisdictions", juris);
  people("lead", "lead partner", m.lead_lawyer);
  people("team", "team member", m.other_team);
  b.entries(item, where, "firms", "other firm", m.other_firms, firms);
  b.text(item, where, "start", "start date", m.start_date);
  // In the older form the status stands in for a missing end date; in the current one an empty end
  // date is simply not checked.
  const std::string& end = form == TargetForm::Legal500Old && m.end_date.empty() ? m.status : m.end_date;
  b.text(item, where, "end", "end date", end);
}

// Indexed by tier, so the order must match the tiers array in lawyer_answers.
const char* const kTierLabel[] = {"Leading partner", "Next-generation partner", "Leading associate"};

void lawyer_answers(Builder& b, const model::Lawyers& l) {
  const bool chambers = b.form == TargetForm::Chambers;
  NameKeys keys;
  size_t n = 0;
  const std::vector<model::Person>* tiers[] = {&l.leading_individuals, &l.next_gen, &l.rising_stars};
  for (int t = 0; t < 3; ++t) {
    // Chambers lawyers are numbered straight through as one list, while the other forms restart at
    // 1 in each tier. The tier is also part of the key there, so a lawyer who lands in another
    // tier counts as missing.
    if (!chambers) n = 0;
    for (const auto& p : *tiers[t]) {
      ++n;
      const std::string item = keys.next(chambers ? "lawyer" : std::string("lawyer/") + std::to_string(t), p.name);
      const std::string where = item_name(chambers ? "Lawyer" : kTierLabel[t], n, p.name);
      b.text(item, where, "name", "name", p.name);
      b.rich_text(item, where, "supporting", "supporting information", p.supporting, p.supporting_rich);
      b.extras(item, where, "supporting", p.supporting, p.supporting_rich);
      if (chambers) {
        std::string partner = p.ch_partner.value_or("");
        // An unanswered partner column is expected as "N" for the third tier and "Y" for the first
        // two.
        if (partner.empty()) partner = t == 2 ? "N" : "Y";
        std::string ranked = p.ch_ranked.value_or("");
        // The Chambers answer comes first and the general ranking flag fills in for it; if both
        // are empty, nothing is checked.
        if (ranked.empty()) ranked = p.ranked.value_or("");
        b.text(item, where, "partner", "partner Y/N", partner);
        b.text(item, where, "ranked", "ranked Y/N", ranked);
        b.text(item, where, "leave", "leave column", p.ch_leave.value_or(""));
        continue;
      }
      b.text(item, where, "location", "location", p.location);
      // The question about the previous edition is checked for the first tier alone. In the older
      // form the general ranking flag is used when that answer is empty.
      if (t == 0) {
        std::string prev = p.ranked_prev;
        if (prev.empty() && b.form == TargetForm::Legal500Old) prev = p.ranked.value_or("");
        b.text(item, where, "ranked_prev", "ranked in the previous edition", prev);
      }
    }
  }
}

// Brings the many ways of answering to one form per target. For the older form "yes", "y" and
// "new" in any case become "Yes", and everything else, an empty value included, becomes "No".
std::string new_flag(TargetForm form, const std::string& v) {
  if (form == TargetForm::Chambers) return model::yesno(chambers::yn_short(v));
  if (form == TargetForm::Legal500) return model::yesno(v);
  const std::string low = text::lower(text::trim(v));
  return low == "yes" || low == "y" || low == "new" ? "Yes" : "No";
}

}  // namespace

// Walks the model in a fixed order, which is also the order in which missing answers are later
// reported. Fields that are not checked for a Chambers form, such as the contact's job title, are
// left out on both sides. It must be called with the same form for the written and the reread
// model, or the keys will not match.
Answers answers(const Model& m, TargetForm form) {
  Builder b(form);
  const bool chambers = form == TargetForm::Chambers;
  const auto& f = m.firm;
  b.text("", "Firm", "firm/name", "firm name", f.name);
  b.add("", "Firm", "firm/practice", "practice area", f.practice_area, norm_ci(f.practice_area));
  b.text("", "Firm", "firm/jurisdiction", "jurisdiction", f.jurisdiction);
  b.text("", "Contact", "contact/name", "contact name", f.contact.name);
  if (!chambers) b.text("", "Contact", "contact/job", "contact job title", f.contact.job);
  b.text("", "Contact", "contact/email", "contact email", f.contact.email);
  b.text("", "Contact", "contact/phone", "contact telephone", f.contact.phone);

  const auto& d = m.department;
  b.text("", "Department", "dept/name", "department name", d.name);
  b.text("", "Department", "dept/partners", "number of partners", d.num_partners);
  b.text("", "Department", "dept/other", "number of other lawyers", d.num_other);
  b.rich_text("", "Department", "dept/known", "answer on what the department is best known for", d.best_known_for,
              d.best_known_for_rich);
  b.extras("", "Department", "dept/known", d.best_known_for, d.best_known_for_rich);
  if (!chambers) {
    b.rich_text("", "Department", "dept/initiatives", "answer on initiatives and innovation",
                d.initiatives_innovation, d.initiatives_innovation_rich);
    b.extras("", "Department", "dept/initiatives", d.initiatives_innovation, d.initiatives_innovation_rich);
  }
  b.rich_text("", "Department", "dept/feedback", "rankings feedback", d.rankings_feedback, d.rankings_feedback_rich);
  b.extras("", "Department", "dept/feedback", d.rankings_feedback, d.rankings_feedback_rich);

  // One counter serves heads, hires and clients; their prefixes keep equal names in different
  // lists apart.
  NameKeys keys;
  size_t n = 0;
  for (const auto& h : d.heads) {
    const std::string item = keys.next("head", h.name);
    const std::string where = item_name("Head of department", ++n, h.name);
    b.text(item, where, "name", "name", h.name);
    if (chambers) {
      b.text(item, where, "email", "email", h.email.value_or(""));
      b.text(item, where, "phone", "telephone", h.phone.value_or(""));
    } else {
      b.text(item, where, "location", "location", h.location.value_or(""));
    }
  }
  n = 0;
  for (const auto& h : d.hires_departures) {
    const std::string item = keys.next("hire", h.name);
    const std::string where = item_name("Arrival or departure", ++n, h.name);
    b.text(item, where, "name", "name", h.name);
    b.text(item, where, "change", "joined or left", h.change);
    b.text(item, where, "firm", "firm", h.firm);
    if (!chambers) {
      b.text(item, where, "position", "position", h.position.value_or(""));
      b.text(item, where, "date", "date", h.date.value_or(""));
    }
  }
  for (bool pub : {true, false}) {
    n = 0;
    for (const auto& c : pub ? m.clients.publishable : m.clients.confidential) {
      // The two client lists have different prefixes, so a client that moves from one to the other
      // is reported as missing.
      const std::string item = keys.next(pub ? "client/pub" : "client/conf", c.name);
      const std::string where = item_name(pub ? "Publishable client" : "Confidential client", ++n, c.name);
      b.text(item, where, "name", "name", c.name);
      // new_flag can turn an empty answer into "No", so without this test a nameless row would
      // produce an answer of its own.
      if (!c.name.empty()) b.add(item, where, "new", "new-client answer", c.new_, new_flag(form, c.new_));
    }
  }
  for (bool pub : {true, false}) {
    const auto& list = pub ? m.matters_publishable : m.matters_confidential;
    for (size_t i = 0; i < list.size(); ++i) matter_answers(b, list[i], pub, i);
  }
  lawyer_answers(b, m.lawyers);
  // out is a member, not a local variable, so without std::move the return would copy the whole
  // list.
  return std::move(b.out);
}

namespace {

// The prefixes must match those that answers() and referee_answers() put in front of their items;
// an unknown one is reported as a plain "record".
std::string noun_of(const std::string& item) {
  static const std::pair<const char*, const char*> nouns[] = {
      {"matter/", "matter"}, {"client/", "client"},  {"lawyer", "lawyer"},
      {"head/", "head"},     {"hire/", "entry"},     {"referee/", "referee"}};
  for (auto [prefix, noun] : nouns)
    if (text::starts_with(item, prefix)) return noun;
  return "record";
}

}  // namespace

// Looks in one direction: expected answers are searched for in found, and extra ones in found are
// not reported. checked counts expected answers, so a lost matter with six answers adds six to
// checked but a single entry to missing.
Verification compare(const Answers& expected, const Answers& found) {
  // Holds pointers into found, which outlives the map. If a key occurs twice, emplace keeps the
  // first.
  std::map<std::string, const Answer*> by_key;
  std::set<std::string> items;
  for (const auto& a : found) {
    by_key.emplace(a.key, &a);
    items.insert(a.item);
  }
  Verification v;
  std::set<std::string> whole_items;
  for (const auto& e : expected) {
    ++v.checked;
    if (!e.item.empty() && !items.count(e.item)) {
      // The first answer of a lost record stands for it in the report, and its remaining answers
      // are passed over.
      if (whole_items.insert(e.item).second) v.missing.push_back({e.where, noun_of(e.item), e.shown, ""});
      continue;
    }
    auto it = by_key.find(e.key);
    if (it == by_key.end())
      v.missing.push_back({e.where, e.field, e.shown, ""});
    else if (!e.keyed_by_value && it->second->value != e.value)
      v.missing.push_back({e.where, e.field, e.shown, it->second->shown});
  }
  return v;
}

Verification verify_output(const std::string& path, TargetForm form, const Answers& expected,
                           bool whole_descriptions) {
  // The output is already saved by now, so a failure to read it becomes an error text in the
  // result and the conversion can still report.
  try {
    // The check reads; it must not inflate the output's pictures into the stash.
    docx_io::FlagScope marks(&docx_io::Context::mark_images_only);
    docx_io::FlagScope whole(&docx_io::Context::whole_descriptions, whole_descriptions);
    // Declared before the document and the model, and so destroyed after both; keep this order.
    model::RichArena arena;
    docx_io::Document doc(path, docx_io::Document::MainOnly{.text_only = true});
    // The target's own reader, as the writer was chosen: no second identification of the output.
    Model back = form == TargetForm::Chambers      ? chambers::read(doc)
                 : form == TargetForm::Legal500Old ? legal500_old::read(doc)
                                                   : legal500::read(doc);
    return compare(expected, answers(back, form));
  } catch (const std::exception& e) {
    Verification v;
    v.error = e.what();
    return v;
  }
}

namespace {

// Needs an entry for every name in ALL_FIELDS that may reach referee_answers, because at() throws
// for an unknown one.
const std::map<std::string, std::string>& referee_field_label() {
  static const std::map<std::string, std::string> labels = {
      {"title", "title"},       {"first_name", "first name"}, {"surname", "surname"},
      {"job_title", "job title"}, {"company", "company name"}, {"industry", "industry"},
      {"address1", "address line 1"}, {"address2", "address line 2"}, {"town", "town"},
      {"postcode", "postcode"}, {"country", "country"},     {"email", "email"},
      {"phone", "telephone"},   {"referring_lawyer", "referring lawyer"}, {"client_type", "client/non-client"},
      {"work_highlight", "work highlight"}, {"also_referee_for", "also referee for"}};
  return labels;
}

// Referees are matched by position, so their order must survive the write. Fields outside columns
// are skipped, since a value the target has no place for is already reported by the conversion as
// not transferred.
Answers referee_answers(const std::vector<referees::Referee>& list, const std::set<std::string>& columns) {
  Answers out;
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& r = list[i];
    auto get = [&](const char* f) {
      auto it = r.find(f);
      return it == r.end() ? std::string() : it->second;
    };
    const std::string item = "referee/" + std::to_string(i + 1);
    const std::string where = item_name("Referee", i + 1, text::trim(get("first_name") + " " + get("surname")));
    for (const auto& field : referees::ALL_FIELDS) {
      auto it = r.find(field);
      if (it == r.end() || !columns.count(field)) continue;
      std::string value = norm(it->second);
      if (value.empty()) continue;
      out.push_back({item, item + "/" + field, where, referee_field_label().at(field), value, text::trim(it->second),
                     false});
    }
  }
  return out;
}

}  // namespace

Verification verify_referees(const std::string& path, const std::vector<referees::Referee>& written) {
  try {
    xlsx_io::Workbook wb(path);
    auto header = referees::find_header(wb);
    // Thrown to the handler below, so a missing header is reported like any other failure to read
    // the file.
    if (!header) throw std::runtime_error("no referee header in the saved sheet");
    std::set<std::string> columns;
    // The columns come from the saved sheet and limit both lists, the expected one as well as the
    // one read back.
    for (const auto& [col, field] : header->columns) columns.insert(field);
    return compare(referee_answers(written, columns), referee_answers(referees::read(wb), columns));
  } catch (const std::exception& e) {
    Verification v;
    v.error = e.what();
    return v;
  }
}

std::string verification_summary(const Verification& v) {
  // Tested first: after a failure the count is 0 and the list empty, which would otherwise read as
  // "all present".
  if (!v.error.empty()) return "Checked: the output could not be read back (see below)";
  std::string s = "Checked: " + std::to_string(v.checked) + " answers read back from the output, ";
  return v.missing.empty() ? s + "all present" : s + std::to_string(v.missing.size()) + " missing (listed below)";
}

std::vector<std::string> verification_warnings(const Verification& v) {
  std::vector<std::string> out;
  if (!v.error.empty()) {
    out.push_back("The saved output could not be read back to check it (" + v.error +
                  ") — open it and check it by hand.");
    return out;
  }
  for (const auto& m : v.missing) {
    // An empty found text means nothing arrived under that key. Otherwise both versions are
    // quoted, shortened so that a long description does not fill the report.
    if (m.found.empty())
      out.push_back(m.where + ": the " + m.field + " did not arrive");
    else
      out.push_back(m.where + ": the " + m.field + " arrived different — expected “" + short_text(m.expected) +
                    "”, found “" + short_text(m.found) + "”");
  }
  return out;
}

// The lines are made from v before it is moved into the record; moving it earlier would leave them
// nothing to describe. They are appended, so warnings already in the record stay in front.
void add_verification(ReportRecord& rec, Verification v) {
  rec.summary.push_back(verification_summary(v));
  auto lines = verification_warnings(v);
  rec.warnings.insert(rec.warnings.end(), lines.begin(), lines.end());
  rec.verification = std::move(v);
}

}  // namespace qv::convert
