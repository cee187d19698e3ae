// Reads the current form by its layout when its controls lost their tags.
#include "legal500/layout.h"

#include "docx_io/element.h"
#include "docx_io/rich.h"
#include "docx_io/text.h"
#include "legal500/grammar.h"
#include "util/text.h"

#include <algorithm>
#include <set>

namespace qv::legal500 {

using docx_io::Node;

namespace {

// ---- the form's own wording: every label, placeholder and guidance text it prints

// What a paragraph label starts.
enum class Ctx {
  // None means no label is pending: a table met in this state is searched for simple answers, and
  // a paragraph is ignored.
  None,
  Contact,
  Heads,
  Arrivals,
  Differentiator,
  Initiatives,
  Feedback,
  ClientsPub,
  ClientsConf,
  Matters,
  // This value and the next three belong to the matter opened last, so their labels leave it open.
  // Any other label except the work highlight headings closes it.
  Juris,
  Lead,
  Team,
  Firms,
  // Unlike the list sections, this value and the next two stay in force after a table, because
  // each person has a table of their own under one heading.
  Leading,
  NextGen,
  Rising,
};

struct ParagraphLabel {
  const char* text;
  Ctx ctx;
};

// Entries are compared with the output of norm_label, so they must already be in its form: lower
// case, single spaces, straight apostrophes and no colon at the end. An entry such as "Heads of
// team:" would never match. The same holds for the other label and wording tables below.
const ParagraphLabel kParagraphLabels[] = {
    {"contact details for this submission", Ctx::Contact},
    {"heads of team", Ctx::Heads},
    {"significant arrivals and departures in the past 12 months", Ctx::Arrivals},
    {"what sets the practice apart?", Ctx::Differentiator},
    {"initiatives and innovation", Ctx::Initiatives},
    {"feedback on our rankings and coverage", Ctx::Feedback},
    {"publishable clients", Ctx::ClientsPub},
    {"non-publishable clients", Ctx::ClientsConf},
    {"publishable work highlights", Ctx::Matters},
    {"non-publishable work highlights", Ctx::Matters},
    {"jurisdictions involved", Ctx::Juris},
    {"lead partner(s)", Ctx::Lead},
    {"other key team members", Ctx::Team},
    {"other firms advising on the matter", Ctx::Firms},
    {"leading partners", Ctx::Leading},
    {"next-generation partners", Ctx::NextGen},
    {"leading associates", Ctx::Rising},
};

// Simple answers: label in the first cell, answer in the second.
enum class Field { FirmName, Country, PracticeList, PracticeText, TeamName, Partners, Others };
struct RowLabel {
  const char* text;
  Field field;
};
const RowLabel kRowLabels[] = {
    {"firm name", Field::FirmName},
    {"country", Field::Country},
    {"practice area (select from the list)", Field::PracticeList},
    {"practice area not listed? enter it here", Field::PracticeText},
    {"department / team name", Field::TeamName},
    {"number of partners", Field::Partners},
    {"number of other lawyers", Field::Others},
};

// Row labels of a work highlight and of a lawyer table.
const char* const kMatterClient = "name of client";
const char* const kMatterIndustry = "industry sector";
const char* const kMatterSummary = "summary of matter and your firm's role";
const char* const kMatterValue = "deal value";
const char* const kMatterCross = "cross-border?";
const char* const kMatterStart = "start date";
const char* const kMatterEnd = "end date";
const char* const kPersonName = "name";
const char* const kPersonLocation = "location";
const char* const kPersonRanked = "ranked in the previous edition?";
const char* const kPersonSupporting = "supporting information";

// Column headers of the list tables.
const char* const kColumnHeaders[] = {
    "name",     "job title", "email",        "telephone",   "location",      "position", "joined / departed",
    "from / to firm", "date", "client name", "new client?", "jurisdiction",  "office",   "practice area",
    "firm name", "role details", "advising",
};

const char* const kPlaceholders[] = {
    "click or tap here to enter text.", "click here to enter text.", "click or tap to enter a date.",
    "click here to enter a date.",      "choose an item.",           "enter text here.",
    "select practice area",             "select practice area here",
};

const char* const kGuidance[] = {
    "legal 500 submission form",
    "please complete one form per practice area. fields left blank are treated as not applicable.",
    "right-click to insert row",
    "right-click to add more rows",
};

// Built on the first call from all the tables above and then reused. answer() blanks any value
// found here, so a label, placeholder or hint left out of the set would be read back as something
// the user typed.
const std::set<std::string>& wording() {
  static const std::set<std::string> all = [] {
    std::set<std::string> s;
    for (const auto& l : kParagraphLabels) s.insert(l.text);
    for (const auto& l : kRowLabels) s.insert(l.text);
    // These labels are separate constants, not an array, so a new one has to be added to this list
    // by hand.
    for (const char* l : {kMatterClient, kMatterIndustry, kMatterSummary, kMatterValue, kMatterCross, kMatterStart,
                          kMatterEnd, kPersonName, kPersonLocation, kPersonRanked, kPersonSupporting})
      s.insert(l);
    // Some headers, such as "name" and "location", are also row labels; the set keeps one copy.
    for (const char* l : kColumnHeaders) s.insert(l);
    for (const char* l : kPlaceholders) s.insert(l);
    for (const char* l : kGuidance) s.insert(l);
    return s;
  }();
  return all;
}

// ---- walking the layout

// Paragraphs and tables in reading order; controls and custom XML around them are seen through.
void blocks(Node parent, std::vector<Node>& out) {
  // Tables and paragraphs are not entered, so a table nested in a cell is not listed as a block of
  // its own.
  for (Node c = parent.first_child(); c; c = c.next_sibling()) {
    if (docx_io::is(c, "w:p") || docx_io::is(c, "w:tbl")) out.push_back(c);
    else if (docx_io::is(c, "w:sdt")) blocks(docx_io::sdt_content(c), out);
    else if (docx_io::is(c, "w:customXml")) blocks(c, out);
  }
}

std::string plain(Node tc) { return docx_io::cell_text(tc); }

// Rows and cells as they show, seen through the controls that wrap them (untagged
// repeating sections and their items, custom XML).
void collect(Node parent, const char* name, std::vector<Node>& out) {
  // A matching element is not entered either: the rows of a table nested inside a cell are not
  // mixed with those of the outer table.
  for (Node c = parent.first_child(); c; c = c.next_sibling()) {
    if (docx_io::is(c, name)) out.push_back(c);
    else if (docx_io::is(c, "w:sdt")) collect(docx_io::sdt_content(c), name, out);
    else if (docx_io::is(c, "w:customXml")) collect(c, name, out);
  }
}
std::vector<Node> rows_of(Node table) {
  std::vector<Node> out;
  collect(table, "w:tr", out);
  return out;
}
std::vector<Node> cells_of(Node row) {
  std::vector<Node> out;
  collect(row, "w:tc", out);
  return out;
}

// Yields a null node when the row has too few cells; callers test for this before they read an
// answer cell.
Node cell_at(Node row, size_t i) {
  auto cs = cells_of(row);
  return i < cs.size() ? cs[i] : Node();
}

std::string first_cell_text(Node table) {
  auto rows = rows_of(table);
  return rows.empty() ? "" : plain(cell_at(rows.front(), 0));
}

// The whole paragraph has to equal the label once normalised. A sentence that merely contains
// "leading partners" is no label, and nullopt tells the caller so.
std::optional<Ctx> paragraph_label(const std::string& n) {
  for (const auto& l : kParagraphLabels)
    if (n == l.text) return l.ctx;
  return std::nullopt;
}

bool is_section_heading(const std::string& n) {
  // The word boundary asks for a single letter: "section b: matters" matches, "section banking"
  // does not. The pattern is lower case because the text comes from norm_label.
  static const text::Regex re("^section [a-z]\\b");
  return re.match(n) ? true : false;
}

// Row cells below the header row, as cleaned answers.
std::vector<std::vector<std::string>> data_rows(Node table) {
  std::vector<std::vector<std::string>> out;
  auto rows = rows_of(table);
  // Starts at 1 to skip the column headers. Rows stay in the result even when every cell is blank,
  // and their lengths can differ, so callers pad or filter them.
  for (size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> values;
    for (Node c : cells_of(rows[i])) values.push_back(answer(plain(c)));
    out.push_back(std::move(values));
  }
  return out;
}

std::vector<std::vector<std::string>> filled_records(Node table, size_t nkeys) {
  std::vector<std::vector<std::string>> out;
  for (auto& r : data_rows(table)) {
    // Guarantees nkeys values, so callers can index without checks: a row of 3 cells read with
    // nkeys 5 gains two empty strings, and extra cells are cut off. The blank test comes after
    // this, so a row filled only in the cut cells is dropped.
    r.resize(nkeys);
    if (std::any_of(r.begin(), r.end(), [](const std::string& v) { return !v.empty(); })) out.push_back(std::move(r));
  }
  return out;
}

// A paragraph-level control in a cell holds the answer's paragraphs.
Node answer_body(Node tc) {
  // Paragraphs placed directly in the cell take precedence; the control is opened only when there
  // are none.
  if (tc.child("w:p")) return tc;
  if (Node sdt = tc.child("w:sdt")) return docx_io::sdt_content(sdt);
  return tc;
}

bool cross_checked(Node tc) {
  // The first control that yields a checkbox state decides, even when that state is unchecked. The
  // box characters are looked at only when no control yields one, as when the box has become plain
  // text. Any other text, including a typed "Yes", counts as not checked.
  for (Node sdt : docx_io::iter(tc, "w:sdt"))
    if (auto v = docx_io::get_checkbox(sdt)) return *v;
  auto t = text::trim(plain(tc));
  return text::starts_with(t, "\u2612") || text::starts_with(t, "\u2611");
}

// Turns "no paragraphs" into an absent value, so an answer without rich content does not carry an
// empty list.
model::Rich rich_of(const std::vector<Node>& paras, const docx_io::Rels& rels) {
  auto copies = docx_io::paragraph_copies(paras, rels);
  if (copies.empty()) return std::nullopt;
  return copies;
}

// Rich-text answers as paragraphs; the trailing blank ones are spacing, not content.
void rich_answer(std::vector<Node> paras, const docx_io::Rels& rels, std::string& plain_out, model::Rich& rich) {
  // A legacy text field that spans paragraphs leaves one holding only its end.
  std::erase_if(paras, docx_io::is_field_only_paragraph);
  while (!paras.empty() && text::trim(docx_io::para_text_with_breaks(paras.back())).empty()) paras.pop_back();
  // Plain text is taken from the same trimmed paragraphs as the rich copies, so the two agree. If
  // it is blank or only form wording, rich is left untouched.
  plain_out = answer(docx_io::paragraphs_text(paras));
  if (!plain_out.empty()) rich = rich_of(paras, rels);
}

// Drops what stands before the first separator: "Finance - Banking - Loans" gives "Banking -
// Loans". The spaced hyphen is tried before the spaced en dash, and a hyphen without spaces, as in
// "Non-contentious", does not split. The length is counted in bytes because the en dash takes
// three in UTF-8.
std::string practice_from_list(const std::string& shown) {
  for (const char* sep : {" - ", " \u2013 "})
    if (auto pos = shown.find(sep); pos != std::string::npos) return shown.substr(pos + std::string_view(sep).size());
  return shown;
}

// Holds the state of one pass over a document. run() moves the model out at the end, so a Reader
// serves for a single call.
struct Reader {
  explicit Reader(docx_io::Document& d) : doc(d) {}
  docx_io::Document& doc;
  model::Model m = model::blank_canonical();
  // Kept apart until the pass is over, because free text wins over the list whichever row comes
  // first.
  std::string practice_list, practice_text;
  // The matter that list tables add to, or null outside a matter. It points into pub or conf,
  // where a push_back can move the elements, so start_matter sets it again straight after adding
  // one.
  model::Matter* matter = nullptr;
  // Collected here first; run() completes them and passes on only those with content.
  std::vector<model::Matter> pub, conf;

  // Can be given any table: rows whose first cell is no known label are skipped, as are labelled
  // rows without a second cell.
  void simple_rows(Node table) {
    for (Node row : rows_of(table)) {
      auto n = norm_label(plain(cell_at(row, 0)));
      for (const auto& l : kRowLabels) {
        if (n != l.text) continue;
        Node tc = cell_at(row, 1);
        if (!tc) break;
        std::string v = answer(plain(tc));
        switch (l.field) {
          case Field::FirmName: m.firm.name = v; break;
          case Field::Country: m.firm.jurisdiction = v; break;
          case Field::PracticeList:
            // A .doc round trip turns the list into a legacy drop-down field.
            practice_list = !v.empty() ? v : answer(docx_io::legacy_dropdown_value(tc).value_or(""));
            break;
          case Field::PracticeText: practice_text = v; break;
          case Field::TeamName: m.department.name = v; break;
          case Field::Partners: m.department.num_partners = v; break;
          case Field::Others: m.department.num_other = v; break;
        }
        break;
      }
    }
  }

  // The header text alone decides the list: "Non-publishable matter 2: Sale" goes to conf with
  // number 2 and title "Sale", whichever heading stands above it. The remaining fields come from
  // the labelled rows; the header row itself matches no label.
  void start_matter(Node table, const std::string& header) {
    static const text::Regex confidential("^(?:non-?publishable|confidential)", text::kIgnoreCase);
    auto& list = confidential.match(header) ? conf : pub;
    list.push_back(model::blank_matter());
    matter = &list.back();
    matter->title = read_matter_title_text(header);
    matter->number = read_matter_number(header);
    for (Node row : rows_of(table)) {
      auto n = norm_label(plain(cell_at(row, 0)));
      Node tc = cell_at(row, 1);
      if (!tc) continue;
      if (n == kMatterClient) matter->client_name = answer(plain(tc));
      else if (n == kMatterIndustry) matter->industry = answer(plain(tc));
      else if (n == kMatterValue) matter->value = answer(plain(tc));
      else if (n == kMatterStart) matter->start_date = answer(plain(tc));
      else if (n == kMatterEnd) matter->end_date = answer(plain(tc));
      else if (n == kMatterCross) matter->cross_border = cross_checked(tc);
      else if (n == kMatterSummary) {
        // Separates press links from the narrative, so the description holds the prose and the
        // links go to other_info, one per line.
        auto split = docx_io::extract_press_links(answer_body(tc), doc.rels);
        std::erase_if(split.narrative.paragraphs, docx_io::is_field_only_paragraph);
        // Must come before the narrative is moved below, since the plain text is built from its
        // paragraphs.
        matter->description = answer(docx_io::paragraphs_text(split.narrative.paragraphs));
        if (!matter->description.empty()) {
          if (!split.narrative.empty()) matter->description_rich = std::move(split.narrative);
          if (!split.links.empty()) matter->other_info = text::join(split.links, "\n");
        }
      }
    }
  }

  void matter_list(Node table, Ctx ctx) {
    // A list with no open matter has no owner, so it is skipped.
    if (!matter) return;
    for (auto& cells : data_rows(table)) {
      if (ctx == Ctx::Juris) {
        std::vector<std::string> filled;
        // Blank cells are left out before joining, so "Germany" beside an empty cell gives
        // "Germany" without a stray space.
        for (auto& c : cells)
          if (!c.empty()) filled.push_back(c);
        auto entry = text::trim(text::join(filled, " "));
        if (!entry.empty()) matter->jurisdictions.push_back(entry);
      } else if (ctx == Ctx::Firms) {
        auto entry = join_firm(cells);
        // "Not applicable" entries are dropped for firms here, while jurisdictions keep theirs
        // until run() builds the cross-border text.
        if (!entry.empty() && !model::is_na(entry)) matter->other_firms.push_back(entry);
      } else {
        auto entry = join_person(cells);
        if (!entry.empty()) (ctx == Ctx::Lead ? matter->lead_lawyer : matter->other_team).push_back(entry);
      }
    }
  }

  // Reads one table as one person. The supporting cell is only remembered in the loop, because the
  // rows may come in any order and its paragraphs are not worth copying before the name is known
  // to be filled in.
  void person(Node table, Ctx ctx) {
    model::Person p;
    Node supporting;
    for (Node row : rows_of(table)) {
      auto n = norm_label(plain(cell_at(row, 0)));
      Node tc = cell_at(row, 1);
      if (!tc) continue;
      if (n == kPersonName) p.name = answer(plain(tc));
      else if (n == kPersonLocation) p.location = answer(plain(tc));
      else if (n == kPersonRanked && ctx == Ctx::Leading) p.ranked_prev = answer(plain(tc));
      else if (n == kPersonSupporting) supporting = tc;
    }
    // A table without a name is treated as unused, whatever its other rows hold.
    if (p.name.empty()) return;
    if (supporting) {
      std::vector<Node> paras = docx_io::iter_block_paragraphs(supporting);
      rich_answer(paras, doc.rels, p.supporting, p.supporting_rich);
    }
    auto& l = m.lawyers;
    (ctx == Ctx::Leading ? l.leading_individuals : ctx == Ctx::NextGen ? l.next_gen : l.rising_stars)
        .push_back(std::move(p));
  }

  void list_table(Node table, Ctx ctx) {
    auto& d = m.department;
    switch (ctx) {
      case Ctx::Contact:
        // The model has one contact, so the first filled row is taken and later ones are ignored.
        // The 4 matches the four indexes used.
        if (auto r = filled_records(table, 4); !r.empty()) m.firm.contact = {r[0][0], r[0][1], r[0][2], r[0][3]};
        break;
      case Ctx::Heads:
        for (auto& r : filled_records(table, 2)) {
          model::Head h;
          h.name = r[0];
          h.location = r[1];
          d.heads.push_back(std::move(h));
        }
        break;
      case Ctx::Arrivals:
        // hire_from_row reads five values without checking, so the record width must stay at 5.
        for (auto& r : filled_records(table, 5)) {
          d.hires_departures.push_back(hire_from_row(r));
        }
        break;
      case Ctx::ClientsPub:
      case Ctx::ClientsConf:
        for (auto& r : filled_records(table, 2))
          (ctx == Ctx::ClientsPub ? m.clients.publishable : m.clients.confidential)
              .push_back({r[0], model::yesno(r[1])});
        break;
      default: break;
    }
  }

  void flush_rich(Ctx ctx, std::vector<Node>& paras) {
    auto& d = m.department;
    if (ctx == Ctx::Differentiator) rich_answer(paras, doc.rels, d.best_known_for, d.best_known_for_rich);
    else if (ctx == Ctx::Initiatives) rich_answer(paras, doc.rels, d.initiatives_innovation, d.initiatives_innovation_rich);
    else if (ctx == Ctx::Feedback) rich_answer(paras, doc.rels, d.rankings_feedback, d.rankings_feedback_rich);
    // Empties the buffer whatever the context, so paragraphs of one answer cannot run into the
    // next. Outside the three rich contexts it is already empty.
    paras.clear();
  }

  // A single pass in reading order in which the last label seen, held in ctx, decides how the next
  // table or paragraph is read. Whatever needs the whole document, such as the practice area and
  // the cross-border text, is worked out after the loop.
  model::Model run() {
    std::vector<Node> all;
    blocks(doc.body, all);
    Ctx ctx = Ctx::None;
    std::vector<Node> rich_paras;
    auto is_rich = [](Ctx c) { return c == Ctx::Differentiator || c == Ctx::Initiatives || c == Ctx::Feedback; };
    auto in_matter = [](Ctx c) { return c == Ctx::Juris || c == Ctx::Lead || c == Ctx::Team || c == Ctx::Firms; };
    for (Node b : all) {
      if (docx_io::is(b, "w:p")) {
        auto n = norm_label(docx_io::para_text_with_breaks(b));
        // Labels and section headings are tested before rich text is collected, so they end the
        // answer above them instead of becoming part of it.
        if (auto label = paragraph_label(n)) {
          // Has to run before ctx changes, because ctx tells flush_rich which field the collected
          // paragraphs belong to.
          flush_rich(ctx, rich_paras);
          ctx = *label;
          // Closes the matter when another part of the form starts, so a later list cannot be
          // added to it by mistake.
          if (!in_matter(ctx) && ctx != Ctx::Matters) matter = nullptr;
        } else if (is_section_heading(n)) {
          flush_rich(ctx, rich_paras);
          ctx = Ctx::None;
          matter = nullptr;
        } else if (is_rich(ctx)) {
          rich_paras.push_back(b);
        }
        continue;
      }
      // A table ends a rich answer: it is saved, and paragraphs after the table are no longer
      // added to it.
      if (is_rich(ctx)) {
        flush_rich(ctx, rich_paras);
        ctx = Ctx::None;
      }
      auto first = text::trim(first_cell_text(b));
      // Tested ahead of ctx, so a matter table is recognised by its first cell even when the
      // heading above it is missing.
      if (matter_hdr_re().match(first)) {
        start_matter(b, first);
        ctx = Ctx::Matters;
      } else if (in_matter(ctx)) {
        matter_list(b, ctx);
        // Each label covers one table. Going back to Matters keeps the matter open for its next
        // labelled list, but a second table without a label is not read as more of the same list.
        ctx = Ctx::Matters;
      } else if (ctx == Ctx::Leading || ctx == Ctx::NextGen || ctx == Ctx::Rising) {
        person(b, ctx);
      } else if (ctx != Ctx::None && ctx != Ctx::Matters) {
        list_table(b, ctx);
        // The label is used up by its table, so the next unlabelled table is searched for simple
        // answers.
        ctx = Ctx::None;
      } else {
        simple_rows(b);
      }
    }
    // An answer that runs to the end of the document has no later label or table to save it.
    flush_rich(ctx, rich_paras);

    m.firm.practice_area = !practice_text.empty() ? practice_text
                           : practice_list.empty() ? ""
                                                   : practice_from_list(practice_list);
    // Joins the jurisdictions into one string without the "not applicable" entries. It runs before
    // keep() moves the matters away.
    for (auto* list : {&pub, &conf}) {
      for (auto& mt : *list) {
        std::vector<std::string> named;
        for (const auto& j : mt.jurisdictions)
          if (!model::is_na(j)) named.push_back(j);
        mt.cross_border_text = text::join(named, ", ");
      }
    }
    auto keep = [](std::vector<model::Matter>& from, std::vector<model::Matter>& to) {
      // The form prints matter tables that may stay blank. A client, a description or a title
      // makes one count as used; a number or a jurisdiction alone does not.
      for (auto& mt : from)
        if (!mt.client_name.empty() || !mt.description.empty() || !mt.title.empty()) to.push_back(std::move(mt));
    };
    keep(pub, m.matters_publishable);
    keep(conf, m.matters_confidential);
    return std::move(m);
  }
};

}  // namespace

std::string norm_label(std::string_view text) {
  // Colons are stripped after whitespace is collapsed, so "Firm  Name :" becomes "firm name". The
  // curly apostrophe that Word types becomes a straight one, which lets "your firm’s role" match
  // the stored label.
  auto t = text::trim(text::collapse_ws(text::lower(text)));
  while (!t.empty() && (t.back() == ':' || t.back() == ' ')) t.pop_back();
  return text::replace_all(t, "\u2019", "'");
}

bool is_wording(std::string_view text) {
  // Every ASCII byte but a space or a colon stays one byte of the label: a text with more
  // of them than the longest wording has is an answer, and is not lower-cased to see that.
  static const size_t longest = [] {
    size_t n = 0;
    for (const auto& w : wording()) n = std::max(n, w.size());
    return n;
  }();
  size_t solid = 0;
  // Skips spaces, colons and the control characters from tab to carriage return, since normalising
  // can remove them. Non-ASCII bytes are not counted either, because the curly apostrophe shrinks
  // from three bytes to one. The count is thus a lower bound on the label's length, and the early
  // exit cannot reject real wording.
  for (char c : text) solid += static_cast<unsigned char>(c) < 0x80 && c != ':' && c != ' ' && (c < '\t' || c > '\r');
  if (solid > longest) return false;
  auto n = norm_label(text);
  return !n.empty() && wording().count(n) > 0;
}

std::string answer(std::string_view raw) {
  // Cleaned first, then compared as a whole: an untouched "Choose an item." becomes an empty
  // string, while an answer that only contains such words is kept.
  auto v = model::clean(raw);
  return is_wording(v) ? std::string() : v;
}

// Measures how much of the form's layout is present without reading answers. It finds blocks, rows
// and labels with the same helpers as the Reader, so both recognise the same labels.
LayoutMatch match_layout(const docx_io::Document& doc) {
  std::set<std::string> found;
  bool firm = false, team = false;
  std::vector<Node> all;
  blocks(doc.body, all);
  for (Node b : all) {
    if (docx_io::is(b, "w:p")) {
      auto n = norm_label(docx_io::para_text_with_breaks(b));
      // The set counts different labels: "jurisdictions involved" repeated under five matters adds
      // one.
      if (paragraph_label(n)) found.insert(n);
      continue;
    }
    for (Node row : rows_of(b)) {
      auto n = norm_label(plain(cell_at(row, 0)));
      for (const auto& l : kRowLabels) {
        // A label row counts only when it has a second cell for the answer; that cell may be
        // blank.
        if (n != l.text || !cell_at(row, 1)) continue;
        found.insert(n);
        firm = firm || l.field == Field::FirmName;
        team = team || l.field == Field::TeamName;
      }
    }
  }
  LayoutMatch out;
  out.labels = static_cast<int>(found.size());
  // Both the firm name row and the team name row are required, however many other labels were
  // found.
  out.readable = firm && team;
  return out;
}

model::Model read_layout(docx_io::Document& doc) {
  docx_io::set_image_source(doc);
  return Reader(doc).run();
}

}  // namespace qv::legal500
