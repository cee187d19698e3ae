// Namespace-aware XML over pugixml.
//
// Prefixes in a file are the file's own choice, so names are resolved at load to
// their namespace and stored under a stable internal alias of that namespace
// ("w:p", "r:id", "a:blip" ...). Lookups are plain string compares that never depend
// on the file's prefixes. The current prefix registry decides the prefixes of the
// written form; only the serializer applies it.
#pragma once

#include <pugixml.hpp>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::xml {

// Namespace identifiers.
inline constexpr const char* NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* NS_W14 = "http://schemas.microsoft.com/office/word/2010/wordml";
inline constexpr const char* NS_W15 = "http://schemas.microsoft.com/office/word/2012/wordml";
inline constexpr const char* NS_XML = "http://www.w3.org/XML/1998/namespace";
inline constexpr const char* NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* NS_PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* NS_CT = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr const char* NS_WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr const char* NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* NS_PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr const char* NS_MC = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr const char* NS_V = "urn:schemas-microsoft-com:vml";
inline constexpr const char* NS_O = "urn:schemas-microsoft-com:office:office";
inline constexpr const char* NS_W10 = "urn:schemas-microsoft-com:office:word";
inline constexpr const char* NS_SML = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Internal alias of a namespace: the usual prefix for well-known ones, a generated
// "#N" for others (never a valid XML prefix, so it cannot collide with a file's own).
std::string alias_of(std::string_view ns_uri);
// Namespace of an alias; "" when unknown.
std::string uri_of(std::string_view alias);
// Qualified name "alias:local" of `local` in namespace `ns_uri`.
std::string qname(std::string_view ns_uri, std::string_view local);

// ---- the prefix registry (namespace <-> prefix, one-to-one)
//
// Each conversion owns one (docx_io::Context holds it); the functions below act on the
// calling thread's current registry, which a RegistryScope installs. A thread with no
// scope installed uses a registry of its own that lives as long as the thread; no
// registry is ever shared between threads.

class PrefixRegistry {
 public:
  PrefixRegistry();  // binds xml only
  // Binds `prefix` to `ns_uri`; drops earlier bindings of either. "ns<digits>" is refused silently.
  void bind(const std::string& prefix, const std::string& ns_uri);
  // The bound prefix, or nullopt.
  std::optional<std::string> prefix(const std::string& ns_uri) const;

 private:
  std::map<std::string, std::string> prefix_of_;  // uri -> prefix
  std::map<std::string, std::string> uri_of_;     // prefix -> uri
};

// Makes `r` the calling thread's registry for its lifetime, then restores the previous one.
class RegistryScope {
 public:
  explicit RegistryScope(PrefixRegistry& r);
  ~RegistryScope();
  RegistryScope(const RegistryScope&) = delete;
  RegistryScope& operator=(const RegistryScope&) = delete;

 private:
  PrefixRegistry* prev_;
};

// The calling thread's current registry.
PrefixRegistry& current_registry();

// Binds `prefix` to `ns_uri` in the current registry.
void register_namespace(const std::string& prefix, const std::string& ns_uri);
// The prefix the current registry binds, or nullopt.
std::optional<std::string> registry_prefix(const std::string& ns_uri);
// Binds every prefixed declaration found anywhere in the bytes, in text order.
void register_all_namespaces(std::string_view xml_bytes);

// ---- parsing and serialising

enum class XmlErrorKind { Parse, TooDeep, TooLarge };

class XmlError : public std::runtime_error {
 public:
  XmlError(XmlErrorKind kind, const std::string& what, long offset = -1)
      : std::runtime_error(what), kind_(kind), offset_(offset) {}
  XmlErrorKind kind() const { return kind_; }
  long offset() const { return offset_; }

 private:
  XmlErrorKind kind_;
  long offset_;
};

// Deeper trees are refused: every walk over a tree then has a bounded depth.
inline constexpr int kMaxDepth = 400;
// A tree costs far more than its text (a node is 64 bytes, "<a/>" is four), so a part is
// refused before parsing when its markup could build more nodes than this: every '<'
// and every '=' counted. About 8 times the largest real form (and above a form of 640
// matters), and a tree of at most about eighty megabytes that a file picker can
// parse and judge within a second.
inline constexpr size_t kMaxMarkup = 1200000;
// And a parsed part's text, which readers copy and case-map whole, is bounded too:
// about twice a form of 640 matters, and read, parsed and judged within a second.
inline constexpr size_t kMaxPartBytes = size_t(24) << 20;

// Throws XmlError(TooLarge) when the part passes kMaxPartBytes or its markup kMaxMarkup. Cheap (a scan);
// parse does it too, but a caller that works on the text first calls it before that work.
void check_markup(std::string_view bytes);

// Parses `bytes` into `doc` (white-space-only character data kept, no entity expansion,
// comments and processing instructions dropped) and renames every element and
// attribute to its alias form; namespace declarations leave the tree. Throws XmlError
// (TooLarge past kMaxPartBytes or kMaxMarkup, TooDeep past kMaxDepth).
void parse(pugi::xml_document& doc, std::string_view bytes);
// The same, parsing in place: `buffer` is consumed (its bytes become the tree's storage)
// and must outlive `doc`. Saves a copy of large parts. The caller has bounded `buffer`
// with check_markup, before any work on it that could only shorten it.
void parse_in_place(pugi::xml_document& doc, std::string& buffer);

// Cuts every element of namespace `uri` whose local name is in `locals`, content and all,
// out of a part's text before it is parsed, so that a tree that will only be read does
// not carry what nobody reads. Changes nothing unless the cut is plainly safe: `uri`
// bound to a prefix on the root start tag and not bound again past it, no comment, CDATA
// section, processing instruction or document type past it, every cut element closed.
// Returns whether anything was cut.
bool drop_elements(std::string& xml, std::string_view uri, const std::vector<std::string_view>& locals);

// The root element's start tag in a part's text ("<w:document ...>"), empty when there is
// none; quoted attribute values may hold '>'.
std::string_view root_start_tag(std::string_view xml);
// True when `tag` (a start tag's text) opens an element named exactly `qname`.
bool starts_with_name(std::string_view tag, std::string_view qname);

// Serializes `root` (no XML declaration): every namespace used by a name is declared
// once on the root start tag, ascending by prefix, ahead of the root's attributes; a
// namespace the registry does not bind gets "ns<N>", N counting the namespaces met so far.
// Empty elements take the short form with a blank before "/>".
std::string serialize(pugi::xml_node root);
// The same in pieces, so a large part need not be held whole: `flush` gets the text
// written so far (it may consume it) each time it reaches `chunk` bytes, always after
// the root's start tag is complete, and once at the end.
void serialize(pugi::xml_node root, const std::function<void(std::string&)>& flush, size_t chunk);

// Declarations in an attribute text (xmlns:p="uri"), in order: (prefix, full text).
std::vector<std::pair<std::string, std::string>> prefixed_declarations(std::string_view attr_text);

// Escaping as XML requires.
void escape_text(std::string& out, std::string_view s);
void escape_attr(std::string& out, std::string_view s);

}  // namespace qv::xml
