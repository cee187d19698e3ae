#include "opc/xml.h"

#include "util/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace qv::xml {

namespace {

struct AliasTable {
  std::mutex mu;
  std::unordered_map<std::string, std::string> by_uri;
  std::unordered_map<std::string, std::string> by_alias;
  int generated = 0;
  AliasTable() {
    const std::pair<const char*, const char*> known[] = {
        {"w", NS_W},     {"w14", NS_W14}, {"w15", NS_W15}, {"xml", NS_XML}, {"r", NS_R},
        {"wp", NS_WP},   {"a", NS_A},     {"pic", NS_PIC}, {"mc", NS_MC},   {"v", NS_V},
        {"o", NS_O},     {"w10", NS_W10}, {"rel", NS_PKG_REL}, {"ct", NS_CT}, {"x", NS_SML},
    };
    for (auto [a, u] : known) {
      by_uri[u] = a;
      by_alias[a] = u;
    }
  }
};

AliasTable& aliases() {
  static AliasTable t;
  return t;
}

thread_local PrefixRegistry* t_registry = nullptr;

bool refused_prefix(const std::string& p) {
  if (p.size() < 3 || p.compare(0, 2, "ns") != 0) return false;
  return std::all_of(p.begin() + 2, p.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool prefix_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string alias_of(std::string_view ns_uri) {
  auto& t = aliases();
  std::lock_guard<std::mutex> lock(t.mu);
  std::string key(ns_uri);
  if (auto it = t.by_uri.find(key); it != t.by_uri.end()) return it->second;
  std::string a = "#" + std::to_string(++t.generated);
  t.by_uri[key] = a;
  t.by_alias[a] = key;
  return a;
}

std::string uri_of(std::string_view alias) {
  auto& t = aliases();
  std::lock_guard<std::mutex> lock(t.mu);
  if (auto it = t.by_alias.find(std::string(alias)); it != t.by_alias.end()) return it->second;
  return {};
}

std::string qname(std::string_view ns_uri, std::string_view local) {
  return alias_of(ns_uri) + ":" + std::string(local);
}

PrefixRegistry::PrefixRegistry() { bind("xml", NS_XML); }

void PrefixRegistry::bind(const std::string& prefix, const std::string& uri) {
  if (refused_prefix(prefix)) return;
  if (auto it = uri_of_.find(prefix); it != uri_of_.end()) {
    prefix_of_.erase(it->second);
    uri_of_.erase(it);
  }
  if (auto it = prefix_of_.find(uri); it != prefix_of_.end()) {
    uri_of_.erase(it->second);
    prefix_of_.erase(it);
  }
  prefix_of_[uri] = prefix;
  uri_of_[prefix] = uri;
}

std::optional<std::string> PrefixRegistry::prefix(const std::string& uri) const {
  if (auto it = prefix_of_.find(uri); it != prefix_of_.end()) return it->second;
  return std::nullopt;
}

RegistryScope::RegistryScope(PrefixRegistry& r) : prev_(t_registry) { t_registry = &r; }
RegistryScope::~RegistryScope() { t_registry = prev_; }

PrefixRegistry& current_registry() {
  if (t_registry) return *t_registry;
  thread_local PrefixRegistry fallback;
  return fallback;
}

void register_namespace(const std::string& prefix, const std::string& ns_uri) {
  current_registry().bind(prefix, ns_uri);
}

std::optional<std::string> registry_prefix(const std::string& ns_uri) { return current_registry().prefix(ns_uri); }

std::vector<std::pair<std::string, std::string>> prefixed_declarations(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  while ((pos = text.find("xmlns:", pos)) != std::string_view::npos) {
    size_t p = pos + 6, q = p;
    while (q < text.size() && prefix_char(text[q])) ++q;
    if (q == p || q + 1 >= text.size() || text[q] != '=' || text[q + 1] != '"') {
      pos = p;
      continue;
    }
    size_t close = text.find('"', q + 2);
    if (close == std::string_view::npos) break;
    out.emplace_back(std::string(text.substr(p, q - p)), std::string(text.substr(pos, close + 1 - pos)));
    pos = close + 1;
  }
  return out;
}

void register_all_namespaces(std::string_view bytes) {
  // A prefix bound again further in (to another namespace) keeps its first binding: the
  // root's, normally. Letting the later one win would take the prefix from a namespace
  // the root still declares, and a saved copy would then name it differently.
  std::map<std::string, std::string> seen;
  for (const auto& [prefix, decl] : prefixed_declarations(bytes)) {
    // decl is xmlns:prefix="uri"
    size_t q = decl.find('"');
    std::string uri = decl.substr(q + 1, decl.size() - q - 2);
    // Bind the value the parser will see: references in it decoded, as in any attribute.
    if (uri.find('&') != std::string::npos || uri.find_first_of("\t\r\n") != std::string::npos) {
      pugi::xml_document d;
      std::string tag = "<x a=\"" + uri + "\"/>";
      if (d.load_buffer(tag.data(), tag.size(), pugi::parse_default, pugi::encoding_utf8))
        uri = d.document_element().attribute("a").value();
    }
    if (uri.empty()) continue;
    auto [it, fresh] = seen.emplace(prefix, uri);
    if (!fresh && it->second != uri) continue;
    register_namespace(prefix, uri);
  }
}

// ------------------------------------------------------------------ pruning

namespace {

// End ('>') of the tag starting at `lt`, quotes respected; npos when it never ends or
// holds a '<' (not XML).
size_t tag_end(std::string_view x, size_t lt) {
  char quote = 0;
  for (size_t i = lt + 1; i < x.size(); ++i) {
    char c = x[i];
    if (c == '<') return std::string_view::npos;
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

bool name_ends(std::string_view x, size_t i) {
  return i < x.size() && (x[i] == '>' || x[i] == '/' || x[i] == ' ' || x[i] == '\t' || x[i] == '\r' || x[i] == '\n');
}

}  // namespace

std::string_view root_start_tag(std::string_view x) {
  // The first '<' that opens neither a declaration nor a comment.
  size_t root = 0;
  while ((root = x.find('<', root)) != std::string_view::npos && root + 1 < x.size() &&
         (x[root + 1] == '?' || x[root + 1] == '!'))
    root = tag_end(x, root);
  if (root == std::string_view::npos || root + 1 >= x.size()) return {};
  size_t end = tag_end(x, root);
  return end == std::string_view::npos ? std::string_view() : x.substr(root, end + 1 - root);
}

bool starts_with_name(std::string_view tag, std::string_view qname) {
  return tag.size() > qname.size() + 1 && tag[0] == '<' && tag.compare(1, qname.size(), qname) == 0 &&
         name_ends(tag, qname.size() + 1);
}

namespace {

// Whether `x` declares `prefix` again past the root: such a part is left to the parser.
bool redeclares(std::string_view x, std::string_view prefix) {
  const std::string decl = "xmlns:" + std::string(prefix);
  for (size_t at = x.find(decl); at != std::string_view::npos; at = x.find(decl, at + 1)) {
    size_t i = at + decl.size();
    while (i < x.size() && (x[i] == ' ' || x[i] == '\t' || x[i] == '\r' || x[i] == '\n')) ++i;
    if (i < x.size() && x[i] == '=') return true;
  }
  return false;
}

}  // namespace

bool drop_elements(std::string& xml, std::string_view uri, const std::vector<std::string_view>& locals) {
  std::string_view x(xml);
  std::string_view root_tag = root_start_tag(x);
  if (root_tag.empty()) return false;
  size_t root = static_cast<size_t>(root_tag.data() - x.data());
  size_t root_end = root + root_tag.size() - 1;
  std::string prefix;
  for (const auto& [p, decl] : prefixed_declarations(x.substr(root, root_end - root)))
    if (decl.size() == p.size() + 9 + uri.size() && decl.compare(p.size() + 8, uri.size(), uri) == 0) prefix = p;
  if (prefix.empty() || redeclares(x.substr(root_end), prefix)) return false;
  const std::string pfx = prefix + ":";
  // Whether `word` is written at `at`. Names are a few bytes: comparing them in place beats
  // a library call per tag.
  auto spells = [&](size_t at, std::string_view word) {
    if (x.size() - at <= word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (x[at + i] != word[i]) return false;
    return true;
  };
  std::vector<std::string> qnames;  // of `locals`, as written here
  for (auto l : locals) qnames.push_back(pfx + std::string(l));
  // The element a tag's name (from `at`) names among `qnames`; null when none. Most tags
  // fail on the local name's first letter; the rest have the prefix compared once, then
  // each local name.
  std::array<bool, 256> opens{};  // the first letters of `locals`
  for (auto l : locals)
    if (!l.empty()) opens[static_cast<unsigned char>(l[0])] = true;
  auto cut_name = [&](size_t at) -> const std::string* {
    const size_t local_at = at + pfx.size();
    if (local_at >= x.size() || !opens[static_cast<unsigned char>(x[local_at])] || !spells(at, pfx)) return nullptr;
    for (size_t i = 0; i < locals.size(); ++i)
      if (x[local_at] == locals[i][0] && spells(local_at, locals[i]) && name_ends(x, local_at + locals[i].size()))
        return &qnames[i];
    return nullptr;
  };

  // One pass from tag to tag: past the root a '<' opens a tag (it cannot stand in a value
  // of XML), so nothing between tags needs reading. This runs before a parse it is meant
  // to save, and must cost far less than one.
  std::vector<std::pair<size_t, size_t>> cuts;
  size_t before = root;  // the tag before the one at `pos`
  for (size_t pos = x.find('<', root_end); pos != std::string_view::npos; before = pos, pos = x.find('<', pos + 1)) {
    if (pos + 1 >= x.size()) return false;
    if (x[pos + 1] == '!' || x[pos + 1] == '?') return false;  // comment, CDATA, instruction: the parser's
    const std::string* name = cut_name(pos + 1);
    if (!name) continue;
    const std::string& qname = *name;
    // The tag before proves this one is not inside it, which would not be XML.
    if (tag_end(x, before) > pos) return false;
    size_t end = tag_end(x, pos);
    if (end == std::string_view::npos) return false;
    // Its end tag, past elements of the same name nested inside (tracked changes do that).
    const size_t k = pfx.size();  // the local name's first letter tells most tags apart
    size_t last = pos;            // the last tag of the element
    for (size_t depth = x[end - 1] == '/' ? 0 : 1; depth > 0;) {
      size_t at = x.find('<', end + 1);
      if (at == std::string_view::npos) return false;
      bool closing = at + 1 < x.size() && x[at + 1] == '/';
      const size_t name_at = at + (closing ? 2 : 1);
      if (x.size() - name_at <= qname.size() || x[name_at + k] != qname[k] || !spells(name_at, qname) ||
          !name_ends(x, name_at + qname.size())) {
        end = at;
        continue;
      }
      end = tag_end(x, at);
      if (end == std::string_view::npos) return false;
      last = at;
      if (closing) --depth;
      else if (x[end - 1] != '/') ++depth;
    }
    cuts.emplace_back(pos, end + 1);
    pos = last;
  }
  if (cuts.empty()) return false;
  size_t out = cuts.front().first;
  for (size_t i = 0; i < cuts.size(); ++i) {
    size_t from = cuts[i].second, to = i + 1 < cuts.size() ? cuts[i + 1].first : xml.size();
    std::memmove(xml.data() + out, xml.data() + from, to - from);
    out += to - from;
  }
  xml.resize(out);
  return true;
}

// ------------------------------------------------------------------ parse

namespace {

struct Binding {
  std::string prefix;  // "" = default namespace
  std::string uri;
};

class Resolver {
 public:
  std::string alias(const std::string& uri) {
    if (auto it = cache_.find(uri); it != cache_.end()) return it->second;
    return cache_[uri] = alias_of(uri);
  }
  // Resolves "p:local" / "local" to the alias form; returns false when unchanged.
  // The answer depends only on the prefix, so it is kept per prefix while the bindings
  // stay the same (nearly always: documents declare their namespaces once, on the root).
  bool rename(const char* name, bool is_attr, std::string& out) {
    if (generation != cached_for_) {
      memo_.clear();
      last_ = 0;
      cached_for_ = generation;
    }
    // One scan finds the colon and the end: names are short. A name with an empty prefix
    // or local part resolves differently once written: such a part is not XML.
    const char* colon = nullptr;
    const char* end = name;
    for (; *end; ++end)
      if (*end == ':' && !colon) colon = end;
    if (end == name || *name == ':' || end[-1] == ':') throw XmlError(XmlErrorKind::Parse, "XML parse error: invalid name");
    std::string_view prefix = colon ? std::string_view(name, static_cast<size_t>(colon - name)) : std::string_view();
    std::string_view local = colon ? std::string_view(colon + 1, static_cast<size_t>(end - colon - 1))
                                   : std::string_view(name, static_cast<size_t>(end - name));
    // Prefixes are a letter or three: compared in place rather than through a library call.
    auto same = [&](const PrefixAlias& m) {
      if (m.is_attr != is_attr || m.prefix.size() != prefix.size()) return false;
      for (size_t i = 0; i < prefix.size(); ++i)
        if (m.prefix[i] != prefix[i]) return false;
      return true;
    };
    if (last_ >= memo_.size() || !same(memo_[last_])) {
      auto it = std::find_if(memo_.begin(), memo_.end(), same);
      if (it == memo_.end()) {
        memo_.push_back({std::string(prefix), is_attr, alias_for(std::string(prefix), is_attr)});
        it = memo_.end() - 1;
      }
      last_ = static_cast<size_t>(it - memo_.begin());
    }
    const auto& alias = memo_[last_].alias;
    if (!alias) return false;
    out = *alias;
    out.push_back(':');
    out.append(local);
    return true;
  }
  std::vector<Binding> bindings;
  size_t generation = 0;  // bumped whenever `bindings` changes

 private:
  // The alias a prefix's names take; nullopt when they keep their written form.
  std::optional<std::string> alias_for(const std::string& prefix, bool is_attr) {
    if (prefix.empty() && is_attr) return std::nullopt;  // unprefixed attributes have no namespace
    if (prefix == "xml") return std::nullopt;
    const Binding* b = find(prefix);
    if (!b || b->uri.empty()) return std::nullopt;  // undeclared: keep as written
    std::string a = alias(b->uri);
    if (a == prefix) return std::nullopt;
    return a;
  }
  struct PrefixAlias {
    std::string prefix;
    bool is_attr;
    std::optional<std::string> alias;
  };
  size_t cached_for_ = size_t(-1);
  size_t last_ = 0;  // the memo's last hit: names mostly repeat their neighbour's prefix
  std::vector<PrefixAlias> memo_;  // a handful of prefixes: a scan beats hashing each name
  const Binding* find(const std::string& prefix) const {
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
      if (it->prefix == prefix) return &*it;
    return nullptr;
  }
  std::unordered_map<std::string, std::string> cache_;
};

// Readers and the written file see text without the bytes that are not UTF-8;
// `clean` gets the cleaned value.
bool needs_cleaning(const char* value, std::string& clean) {
  std::string_view v(value);
  if (std::all_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return false;
  clean = text::sanitize_utf8(v);
  return clean.size() != v.size();
}

// A name cannot be repaired the way text can, and one with an empty prefix or local part
// resolves differently once written: such a part is not XML.
void check_name(const char* name, bool utf8, std::string& scratch) {
  std::string_view n(name);
  if (n.empty() || (!utf8 && needs_cleaning(name, scratch)) || n.front() == ':' || n.back() == ':')
    throw XmlError(XmlErrorKind::Parse, "XML parse error: invalid name");
}

// Every name and value of a part that is UTF-8 throughout and has no character
// references (which may decode to bytes that are not) is UTF-8: none needs checking.
bool known_utf8(std::string_view bytes) {
  return bytes.find("&#") == std::string_view::npos && text::is_utf8(bytes);
}

}  // namespace

namespace {
void resolve_names(pugi::xml_document& doc, bool utf8, bool declares_past_root);

// Whether a declaration follows the root's start tag (or might: a text that spells one
// only costs the full walk).
bool declares_past_root(std::string_view bytes) {
  std::string_view root = root_start_tag(bytes);
  if (root.empty()) return true;
  return bytes.find("xmlns", static_cast<size_t>(root.data() - bytes.data()) + root.size()) != std::string_view::npos;
}
void check(const pugi::xml_parse_result& res) {
  if (!res) {
    throw XmlError(XmlErrorKind::Parse,
                   std::string("XML parse error: ") + res.description() + " at offset " + std::to_string(res.offset),
                   static_cast<long>(res.offset));
  }
}
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata;
}  // namespace

void check_markup(std::string_view bytes) {
  if (bytes.size() > kMaxPartBytes)
    throw XmlError(XmlErrorKind::TooLarge, "XML part too large: more than " + std::to_string(kMaxPartBytes >> 20) + " MiB");
  // Plain counting loops over byte-wide counters, which the compiler makes wide, where a
  // search would stop at every hit. A byte adds at most one, so 255 of them fit a counter.
  size_t n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < bytes.size();) {
    const size_t m = std::min<size_t>(255, bytes.size() - i);
    unsigned char c = 0;
    for (size_t k = 0; k < m; ++k) c = static_cast<unsigned char>(c + (p[i + k] == '<') + (p[i + k] == '='));
    n += c;
    i += m;
  }
  if (n > kMaxMarkup)
    throw XmlError(XmlErrorKind::TooLarge,
                   "XML part too large: more than " + std::to_string(kMaxMarkup) + " tags and attributes");
}

void parse(pugi::xml_document& doc, std::string_view bytes) {
  check_markup(bytes);
  check(doc.load_buffer(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_utf8));
  resolve_names(doc, known_utf8(bytes), declares_past_root(bytes));
}

void parse_in_place(pugi::xml_document& doc, std::string& buffer) {
  // Both before the parse rewrites the buffer.
  bool utf8 = known_utf8(buffer);
  bool inner = declares_past_root(buffer);
  check(doc.load_buffer_inplace(buffer.data(), buffer.size(), kParseFlags, pugi::encoding_utf8));
  resolve_names(doc, utf8, inner);
}

namespace {

// `n` or the first element among its next siblings.
pugi::xml_node element_from(pugi::xml_node n) {
  for (pugi::xml_node_type t; (t = n.type()) != pugi::node_element; n = n.next_sibling())
    if (t == pugi::node_null) break;  // a null node's type, asked of the library like any other
  return n;
}

// When the root alone declares namespaces (as Word and our own writer do), its bindings
// hold for the whole part: one walk with no scopes to keep. Only names under a prefix
// bound to a namespace whose names take another alias are renamed (a Word part has a
// handful, for namespaces this program does not know); the rest are only checked.
void resolve_root_declared(pugi::xml_node root, Resolver& res_ns) {
  std::string renamed;
  std::vector<std::string> moved;  // prefixes whose names are renamed; "" for the default namespace
  for (pugi::xml_attribute a = root.first_attribute(); a;) {
    pugi::xml_attribute next = a.next_attribute();
    const char* an = a.name();
    if (an[0] == 'x' && std::strncmp(an, "xmlns", 5) == 0 && (an[5] == '\0' || an[5] == ':')) {
      check_name(an, true, renamed);
      std::string prefix = an[5] ? std::string(an + 6) : std::string();
      if (*a.value() && (prefix.empty() || uri_of(prefix) != a.value())) moved.push_back(prefix);
      res_ns.bindings.push_back({std::move(prefix), a.value()});
      root.remove_attribute(a);
    }
    a = next;
  }
  ++res_ns.generation;
  auto resolve = [&](auto item, bool is_attr) {
    const char* name = item.name();
    check_name(name, true, renamed);
    if (moved.empty()) return;
    const std::string_view n(name);
    const size_t colon = n.find(':');
    if (colon == std::string_view::npos && is_attr) return;  // unprefixed attributes have no namespace
    const std::string_view prefix = n.substr(0, colon == std::string_view::npos ? 0 : colon);
    for (const auto& p : moved)
      if (p == prefix) {
        if (res_ns.rename(name, is_attr, renamed)) item.set_name(renamed.c_str());
        return;
      }
  };
  size_t depth = 1;
  for (pugi::xml_node n = root;;) {
    resolve(n, false);
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) resolve(a, true);
    if (pugi::xml_node child = element_from(n.first_child())) {
      if (++depth > static_cast<size_t>(kMaxDepth))
        throw XmlError(XmlErrorKind::TooDeep, "XML nesting deeper than " + std::to_string(kMaxDepth) + " levels");
      n = child;
      continue;
    }
    for (;;) {
      if (n == root) return;
      if (pugi::xml_node sib = element_from(n.next_sibling())) {
        n = sib;
        break;
      }
      n = n.parent();
      --depth;
    }
  }
}

void resolve_names(pugi::xml_document& doc, bool utf8, bool declares_past_root) {
  pugi::xml_node root = doc.document_element();
  if (!root) throw XmlError(XmlErrorKind::Parse, "XML parse error: no root element", 0);

  Resolver res_ns;
  if (utf8 && !declares_past_root) return resolve_root_declared(root, res_ns);
  std::vector<size_t> marks;  // bindings.size() on entering each open element
  pugi::xml_node n = root;
  std::string renamed;
  while (n) {
    // enter n
    marks.push_back(res_ns.bindings.size());
    if (marks.size() > static_cast<size_t>(kMaxDepth))
      throw XmlError(XmlErrorKind::TooDeep, "XML nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    for (pugi::xml_attribute a = n.first_attribute(); a;) {
      pugi::xml_attribute next = a.next_attribute();
      // Declarations leave the tree; other names are checked as they are renamed.
      const char* an = a.name();
      if (an[0] == 'x' && std::strncmp(an, "xmlns", 5) == 0 && (an[5] == '\0' || an[5] == ':')) {
        check_name(an, utf8, renamed);
        res_ns.bindings.push_back({an[5] ? std::string(an + 6) : std::string(), a.value()});
        ++res_ns.generation;
        n.remove_attribute(a);
      }
      a = next;
    }
    if (!utf8) check_name(n.name(), utf8, renamed);
    if (res_ns.rename(n.name(), false, renamed)) n.set_name(renamed.c_str());
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      if (!utf8) check_name(a.name(), utf8, renamed);
      if (res_ns.rename(a.name(), true, renamed)) a.set_name(renamed.c_str());
      if (!utf8 && needs_cleaning(a.value(), renamed)) a.set_value(renamed.c_str());
    }
    for (pugi::xml_node c = utf8 ? pugi::xml_node() : n.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      if ((c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) && needs_cleaning(c.value(), renamed)) {
        if (renamed.empty()) n.remove_child(c);
        else c.set_value(renamed.c_str());
      }
      c = next;
    }

    // next element in document order
    if (pugi::xml_node child = element_from(n.first_child())) {
      n = child;
      continue;
    }
    while (n) {
      if (res_ns.bindings.size() != marks.back()) {
        res_ns.bindings.resize(marks.back());
        ++res_ns.generation;
      }
      marks.pop_back();
      if (n == root) {
        n = pugi::xml_node();
        break;
      }
      if (pugi::xml_node sib = element_from(n.next_sibling())) {
        n = sib;
        break;
      }
      n = n.parent();
    }
  }
}

}  // namespace

// ------------------------------------------------------------------ serialise

namespace {
// Bytes that are not UTF-8 make Word refuse the whole part, so they never get written.
std::string_view well_formed(std::string_view s, std::string& buf) {
  for (unsigned char c : s)
    if (c >= 0x80) return buf = text::sanitize_utf8(s);
  return s;
}
}  // namespace

namespace {

using References = std::array<const char*, 256>;

// Appends `raw` with each character `refs` names replaced by its reference: the runs
// between such characters go in whole.
void escape(std::string& out, std::string_view raw, const References& refs) {
  std::string buf;
  std::string_view s = well_formed(raw, buf);
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char* r = refs[static_cast<unsigned char>(s[i])];
    if (!r) continue;
    out.append(s.data() + run, i - run);
    out.append(r);
    run = i + 1;
  }
  out.append(s.data() + run, s.size() - run);
}

constexpr References text_references() {
  References r{};
  r['&'] = "&amp;";
  r['<'] = "&lt;";
  r['>'] = "&gt;";
  return r;
}

constexpr References attr_references() {
  References r = text_references();
  r['"'] = "&quot;";
  r['\n'] = "&#10;";
  r['\r'] = "&#13;";
  r['\t'] = "&#09;";
  return r;
}

}  // namespace

void escape_text(std::string& out, std::string_view raw) {
  static constexpr References refs = text_references();
  escape(out, raw, refs);
}

void escape_attr(std::string& out, std::string_view raw) {
  static constexpr References refs = attr_references();
  escape(out, raw, refs);
}

namespace {

struct NameWriter {
  // alias -> written prefix ("" for no namespace / default namespace). A part uses a
  // handful of namespaces, and names mostly repeat the last one: a short list with the
  // last hit first costs neither hashing nor an allocation per name.
  std::vector<std::pair<std::string, std::string>> prefix_by_alias;
  std::vector<std::pair<std::string, std::string>> decls;  // (prefix, uri)
  size_t met = 0;
  mutable size_t last = 0;

  const std::string* find(std::string_view alias) const {
    if (last < prefix_by_alias.size() && prefix_by_alias[last].first == alias) return &prefix_by_alias[last].second;
    for (size_t i = 0; i < prefix_by_alias.size(); ++i)
      if (prefix_by_alias[i].first == alias) {
        last = i;
        return &prefix_by_alias[i].second;
      }
    return nullptr;
  }

  // Where a name's colon is; its end when it has none. Names are short: one scan beats
  // measuring them first.
  static const char* colon_of(const char* name) {
    while (*name && *name != ':') ++name;
    return name;
  }

  void note(const char* name) {
    const char* colon = colon_of(name);
    if (!*colon) return;
    std::string_view alias(name, static_cast<size_t>(colon - name));
    if (find(alias)) return;
    std::string uri = uri_of(alias);
    if (uri.empty() || uri == NS_XML) {
      // Undeclared prefix kept as written, or xml: never declared.
      prefix_by_alias.emplace_back(std::string(alias), uri == NS_XML ? "xml" : std::string(alias));
      return;
    }
    auto p = registry_prefix(uri);
    std::string prefix = p ? *p : "ns" + std::to_string(met);
    ++met;
    prefix_by_alias.emplace_back(std::string(alias), prefix);
    decls.emplace_back(prefix, uri);
  }

  void write(std::string& out, const char* name) const {
    const char* colon = colon_of(name);
    if (!*colon) {
      out.append(name, static_cast<size_t>(colon - name));
      return;
    }
    const std::string& p = *find(std::string_view(name, static_cast<size_t>(colon - name)));
    if (!p.empty()) {
      out.append(p);
      out.push_back(':');
    }
    out.append(colon + 1);
  }
};

template <typename F>
void for_each_element(pugi::xml_node root, F&& f) {
  pugi::xml_node n = root;
  while (n) {
    if (n.type() == pugi::node_element) f(n);
    pugi::xml_node c = n.first_child();
    if (c) {
      n = c;
      continue;
    }
    while (n && n != root && !n.next_sibling()) n = n.parent();
    if (!n || n == root) break;
    n = n.next_sibling();
  }
}

}  // namespace

void serialize(pugi::xml_node root, const std::function<void(std::string&)>& flush, size_t chunk) {
  NameWriter names;
  for_each_element(root, [&](pugi::xml_node e) {
    names.note(e.name());
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) names.note(a.name());
  });
  std::sort(names.decls.begin(), names.decls.end());

  std::string out;
  pugi::xml_node n = root;
  auto open_tag = [&](pugi::xml_node e) {
    out.push_back('<');
    names.write(out, e.name());
    if (e == root) {
      for (const auto& [prefix, uri] : names.decls) {
        out += prefix.empty() ? " xmlns=\"" : " xmlns:" + prefix + "=\"";
        escape_attr(out, uri);
        out.push_back('"');
      }
    }
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
      out.push_back(' ');
      names.write(out, a.name());
      out += "=\"";
      escape_attr(out, a.value());
      out.push_back('"');
    }
  };
  while (n) {
    if (out.size() >= chunk) {
      flush(out);
      out.clear();
    }
    bool descend = false;
    switch (n.type()) {
      case pugi::node_element:
        open_tag(n);
        if (n.first_child()) {
          out.push_back('>');
          descend = true;
        } else {
          out += " />";
        }
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        escape_text(out, n.value());
        break;
      default:
        break;
    }
    if (descend) {
      n = n.first_child();
      continue;
    }
    // climb, closing elements, until a next sibling exists
    while (n != root && !n.next_sibling()) {
      n = n.parent();
      out += "</";
      names.write(out, n.name());
      out.push_back('>');
    }
    if (n == root) break;
    n = n.next_sibling();
  }
  flush(out);
}

std::string serialize(pugi::xml_node root) {
  std::string all;
  serialize(
      root,
      [&](std::string& piece) {
        if (all.empty())
          all.swap(piece);
        else
          all.append(piece);
      },
      SIZE_MAX);
  return all;
}

}  // namespace qv::xml
