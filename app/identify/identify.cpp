#include "identify/identify.h"

#include "docx_io/element.h"
#include "docx_io/text.h"
#include "legal500/grammar.h"
#include "legal500/layout.h"
#include "util/text.h"

#include <cstring>
#include <set>
#include <vector>

namespace qv::identify {

using docx_io::Node;

namespace {

// Tags that only the current Legal 500 form carries; any one of them marks it.
const std::set<std::string>& current_tags() {
  static const std::set<std::string> tags = [] {
    using namespace legal500;
    std::set<std::string> s = {TAG_FIRM_NAME,       TAG_TEAM_NAME,     TAG_COUNTRY,      TAG_PRACTICE_DROPDOWN,
                               TAG_PRACTICE_TEXT,   TAG_NUM_PARTNERS,  TAG_NUM_NON_PARTNERS, TAG_DIFFERENTIATOR,
                               TAG_INITIATIVES,     TAG_RANKINGS_FEEDBACK, TAG_CONTACT,  TAG_HEADS,
                               TAG_ARRIVALS,        TAG_CLIENTS_PUBLISHABLE, TAG_CLIENTS_CONFIDENTIAL,
                               LEADING_INNER,       NEXTGEN_INNER,     RISING_INNER};
    for (const char* kind : {KIND_PUBLISHABLE, KIND_CONFIDENTIAL}) {
      auto t = matter_tags(kind);
      s.insert({t.name, t.industry, t.description, t.value, t.start, t.end});
    }
    return s;
  }();
  return tags;
}

bool has(const std::string& hay, const char* needle) { return hay.find(needle) != std::string::npos; }
bool starts(const std::string& s, const char* prefix) { return text::starts_with(s, prefix); }

// What the older form and a flattened copy each show and the other does not.
struct Markers {
  bool chambers = false;
  bool l500_label = false;
  bool old_label = false;
  int older = 0;
  int flat = 0;
};

Markers scan(const docx_io::Document& doc) {
  Markers k;
  bool textbox_prompt = false, pointer = false;
  // Every paragraph in document order, text boxes' included. A Chambers label decides the
  // form whatever else the file holds: the rest of a long form is not read.
  docx_io::walk_pruned(doc.body, [&](Node p) {
    const char* name = p.name();
    if (k.chambers || docx_io::holds_no_blocks(name)) return false;
    if (std::strcmp(name, "w:p") != 0) return true;
    auto n = legal500::norm_label(docx_io::para_text_with_breaks(p));
    if (n.empty()) return true;
    k.chambers = has(n, "a1 firm name");
    if (k.chambers) return false;
    // The older form's question labels; the list prompt alone says Legal 500 but no variant.
    k.old_label = k.old_label || has(n, "active key clients") || has(n, "publishable matter") ||
                  has(n, "what sets your practice apart");
    k.l500_label = k.l500_label || k.old_label || has(n, "select practice area");
    // The older form asks for country and practice area in text boxes; a flattened copy
    // writes the practice area after a pointer.
    if (!textbox_prompt && has(n, "type in this box") && p.find_node([](Node x) {
          return docx_io::is(x, "w:txbxContent");
        }))
      textbox_prompt = true;
    pointer = pointer || (has(n, "\u25ba") && has(n, "ractice"));
    return true;
  });
  if (k.chambers) return k;
  bool english = false, client_header = false, client_table = false;
  for (Node t : docx_io::iter_tables(doc.body)) {
    auto rows = docx_io::table_rows(t);
    if (rows.empty()) continue;
    auto cells = docx_io::row_cells(rows.front());
    if (cells.empty()) continue;
    auto first = legal500::norm_label(docx_io::cell_text(cells.front()));
    english = english || has(first, "name (english)");
    client_header = client_header || starts(first, "client name");
    client_table = client_table || starts(first, "active key clients");
  }
  k.older = int(textbox_prompt) + int(english) + int(client_header);
  k.flat = int(pointer) + int(client_table);
  return k;
}

thread_local std::vector<std::pair<const docx_io::Document*, Identity>> pinned;

}  // namespace

Pin::Pin(const docx_io::Document& doc) : doc_(&doc) {
  Identity id = identify(doc);
  pinned.emplace_back(doc_, id);
}

Pin::~Pin() {
  for (auto it = pinned.end(); it != pinned.begin();)
    if ((--it)->first == doc_) {
      pinned.erase(it);
      break;
    }
}

Identity identify(const docx_io::Document& doc) {
  for (const auto& [d, id] : pinned)
    if (d == &doc) return id;
  const auto& tags = current_tags();
  bool any_control = false;
  // Stops at the first tagged control, which is near the top of a current form.
  bool tagged = false;
  docx_io::walk_pruned(doc.root, [&](Node n) {
    const char* name = n.name();
    if (tagged || docx_io::holds_no_blocks(name)) return false;
    if (std::strcmp(name, "w:sdt") != 0) return true;
    any_control = true;
    auto tag = docx_io::sdt_tag(n);
    tagged = tag && tags.count(*tag) > 0;
    return !tagged;
  });
  if (tagged) return {Form::Legal500, Variant::Current};
  Markers k = scan(doc);
  if (k.chambers) return {Form::Chambers, Variant::Chambers};
  auto layout = legal500::match_layout(doc);
  if (layout.labels >= legal500::kLayoutThreshold)
    return {Form::Legal500, layout.readable ? Variant::Untagged : Variant::Damaged};
  if (k.flat > k.older) return {Form::Legal500, Variant::Flattened};
  if (k.old_label) return {Form::Legal500, Variant::Older};
  if (k.l500_label || any_control) return {Form::Legal500, Variant::Flattened};
  return {};
}

std::optional<std::string> format_id(Form form) {
  switch (form) {
    case Form::Chambers: return "chambers";
    case Form::Legal500: return "legal500";
    default: return std::nullopt;
  }
}

std::string variant_id(Variant variant) {
  switch (variant) {
    case Variant::Chambers: return "chambers";
    case Variant::Current:
    case Variant::Untagged:
    case Variant::Damaged: return "current";
    case Variant::Older: return "older";
    case Variant::Flattened: return "flattened";
    default: return "";
  }
}

std::string resaved_message(const std::string& which) {
  return which +
         " file: This form seems to have been re-saved by another program and lost its fields; open the original "
         "in Word (or start from a fresh copy of the form), save it as .docx and try again.";
}

}  // namespace qv::identify
