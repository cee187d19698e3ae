#include "docx_io/package.h"

#include "opc/xml.h"
#include "util/text.h"
#include "util/zip.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qv::docx_io {

namespace {

PackageErrorKind kind_of(zip::ZipErrorKind k) {
  switch (k) {
    case zip::ZipErrorKind::NotZip: return PackageErrorKind::NotZip;
    case zip::ZipErrorKind::Io: return PackageErrorKind::Io;
    case zip::ZipErrorKind::TooLarge: return PackageErrorKind::TooLarge;
    case zip::ZipErrorKind::Changed: return PackageErrorKind::Changed;
    default: return PackageErrorKind::Damaged;
  }
}

}  // namespace

Document::Document(const std::string& p) : path_(p) { open(false); }

Document::Document(const std::string& p, MainOnly how) : path_(p), main_only_(true), text_only_(how.text_only) {
  open(true);
}

namespace {

bool office_document_rel(std::string_view type) {
  return type == "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" ||
         type == "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
}

// The part a package-level relationship target names, "" when it leaves the package.
std::string package_part(std::string_view target) { return normal_part_path(target); }

// The entry of that name; part names compare without regard to ASCII case.
std::string entry_named(const zip::Reader& r, const std::string& part) {
  if (r.has(part)) return part;
  for (const auto& n : r.names())
    if (n.size() == part.size() && std::equal(n.begin(), n.end(), part.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return n;
  return part;
}

// The office document the package relationships name, as Word finds it; the usual name
// when the package has none.
std::string find_main_part(zip::Reader& r) {
  auto rels = r.read("_rels/.rels", xml::kMaxPartBytes);
  if (!rels || rels->empty()) return MAIN_PART;
  pugi::xml_document d;
  try {
    xml::parse(d, *rels);
  } catch (const xml::XmlError& e) {
    if (e.kind() != xml::XmlErrorKind::Parse) throw PackageError(PackageErrorKind::TooLarge, e.what());
    return MAIN_PART;  // unreadable: the usual name, as before
  }
  for (auto c : d.document_element().children()) {
    if (c.type() != pugi::node_element || !office_document_rel(c.attribute("Type").value())) continue;
    if (std::string_view(c.attribute("TargetMode").value()) == "External") continue;
    std::string part = package_part(c.attribute("Target").value());
    if (!part.empty()) return entry_named(r, part);
  }
  return MAIN_PART;
}

}  // namespace

void Document::open(bool main_only) {
  std::vector<zip::Entry> entries;
  std::unique_ptr<zip::Reader> reader;
  try {
    reader = std::make_unique<zip::Reader>(path_);
    main_part_ = find_main_part(*reader);
    std::string dir = main_dir();
    main_rels_ = entry_named(*reader, dir + "_rels/" + main_part_.substr(dir.size()) + ".rels");
    if (!main_only) {
      entries = reader->read_all();
    } else {
      for (const auto& n : reader->names())
        if (n == main_part_ || n == main_rels_) entries.push_back(zip::Entry{n, *reader->read(n, xml::kMaxPartBytes)});
    }
  } catch (const zip::ZipError& e) {
    throw PackageError(kind_of(e.kind()), e.what());
  }
  load(entries);
  if (main_only) {
    reader_ = std::move(reader);  // pictures are read from the file as opened
    return;
  }
  try {
    for (auto& [name, st] : reader->read_stored(nullptr))
      if (name != main_part_) stored_.emplace(std::move(name), std::move(st));
  } catch (const zip::ZipError&) {
    stored_.clear();  // the parts were read; they are compressed afresh on saving
  }
}

const std::string* Document::part(const std::string& name) const {
  if (name == main_rels_) flush_rels();
  if (auto it = parts_.find(name); it != parts_.end()) return &it->second;
  auto stored = stored_.find(name);
  if (!main_only_ && stored == stored_.end()) return nullptr;
  auto it = on_demand_.find(name);
  if (it == on_demand_.end()) {
    std::optional<std::string> bytes;
    try {
      if (stored != stored_.end()) {
        bytes = zip::inflate(stored->second, name);  // a carried picture, not yet saved
      } else {
        bytes = reader_->read(name);
      }
    } catch (const zip::ZipError& e) {
      // unreadable now: treated as missing, like a broken reference
      if (e.kind() == zip::ZipErrorKind::Changed) changed_ = true;
    }
    it = on_demand_.emplace(name, std::move(bytes)).first;
  }
  return it->second ? &*it->second : nullptr;
}

std::string Document::main_dir() const {
  size_t slash = main_part_.rfind('/');
  return slash == std::string::npos ? "" : main_part_.substr(0, slash + 1);
}

bool Document::changed() const { return changed_ || (reader_ && !reader_->unchanged()); }

const zip::Stored* Document::stored_part(const std::string& name) const {
  auto it = stored_.find(name);
  if (it == stored_.end() && main_only_ && !on_demand_.count(name)) {
    try {
      // Left in the file until a save writes it: most pictures of a long source never reach a
      // shorter target, and those that do are read one at a time.
      if (auto waiting = reader_->waiting(name)) it = stored_.emplace(name, std::move(*waiting)).first;
    } catch (const zip::ZipError& e) {
      // read as plain bytes instead, or found missing, by `part`
      if (e.kind() == zip::ZipErrorKind::Changed) changed_ = true;
    }
  }
  return it == stored_.end() ? nullptr : &it->second;
}

void Document::set_part(const std::string& name, std::string bytes) {
  if (name == main_rels_) {
    // the new bytes replace whatever add_rel collected
    rels_dirty_ = false;
    rels_doc_.reset();
    rels_root_ = {};
    rel_ids_.clear();
    rel_next_ = 1;
  }
  parts_[name] = std::move(bytes);
  stored_.erase(name);
  on_demand_.erase(name);
  if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
}

void Document::load(std::vector<zip::Entry>& entries) {
  bool have_main = false;
  for (auto& e : entries) {
    names_.push_back(e.name);
    if (e.name == main_part_) {
      doc_raw_ = std::move(e.data);
      have_main = true;
    } else {
      parts_[e.name] = std::move(e.data);
    }
  }
  if (!have_main) throw PackageError(PackageErrorKind::MissingMain, "not a Word document (missing " + main_part_ + ")");
  try {
    xml::check_markup(doc_raw_);  // before any work on the text
  } catch (const xml::XmlError& e) {
    throw PackageError(PackageErrorKind::TooLarge, main_part_ + ": " + e.what());
  }

  // The root start tag as written, for declarations that only attribute values name.
  if (auto tag = xml::root_start_tag(doc_raw_); xml::starts_with_name(tag, "w:document"))
    orig_root_attrs_ = qv::text::sanitize_utf8(tag.substr(11, tag.size() - 12));

  // Table and cell layout properties are a third of a large form's tree, and nothing
  // that only reads a package looks at them; a read for text alone skips run formatting too.
  if (text_only_)
    xml::drop_elements(doc_raw_, xml::NS_W, {"tblPr", "tblGrid", "tcPr", "rPr"});
  else if (main_only_)
    xml::drop_elements(doc_raw_, xml::NS_W, {"tblPr", "tblGrid", "tcPr"});
  xml::register_all_namespaces(doc_raw_);
  try {
    xml::parse_in_place(xml_, doc_raw_);  // doc_raw_ becomes the tree's storage
  } catch (const xml::XmlError& e) {
    throw PackageError(e.kind() != xml::XmlErrorKind::Parse ? PackageErrorKind::TooLarge : PackageErrorKind::Xml,
                       main_part_ + ": " + e.what());
  }
  root = xml_.document_element();
  body = root.child("w:body");

  if (auto it = parts_.find(main_rels_); it != parts_.end() && !it->second.empty()) {
    try {
      rels = opc::relationship_targets(it->second);
    } catch (const xml::XmlError&) {
      rels.clear();
    }
  }
}

void Document::write_main_part(const std::function<void(std::string_view)>& sink) const {
  sink("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
  bool first = true;
  xml::serialize(
      root,
      [&](std::string& s) {
        if (first) {
          first = false;
          add_root_declarations(s);
        }
        sink(s);
      },
      size_t(1) << 16);
}

// Namespaces the original root declared but no name uses any more stay declared
// (mc:Ignorable may list them); the first piece holds the whole root start tag.
void Document::add_root_declarations(std::string& s) const {
  if (orig_root_attrs_.empty() || !xml::starts_with_name(s, "w:document")) return;
  size_t close = s.find('>');
  std::string tag = s.substr(0, close);
  std::vector<std::string> have;
  for (auto& [prefix, decl] : xml::prefixed_declarations(tag)) have.push_back(prefix);
  std::string extra;
  for (auto& [prefix, decl] : xml::prefixed_declarations(orig_root_attrs_)) {
    if (std::find(have.begin(), have.end(), prefix) != have.end()) continue;
    extra += " " + decl;
    have.push_back(prefix);
  }
  if (extra.empty()) return;
  // keep a short-form root's " />" together
  size_t at = close;
  if (at >= 2 && s.compare(at - 2, 2, " /") == 0) at -= 2;
  s.insert(at, extra);
}

std::string Document::to_xml_bytes() const {
  std::string all;
  write_main_part([&](std::string_view piece) { all.append(piece); });
  return all;
}

void Document::save(const std::string& out_path) {
  if (main_only_) throw std::logic_error("a package opened for inspection only cannot be saved");
  relink_stashed_links();
  relink_stashed_images();
  flush_rels();
  zip::Deflater deflater(main_part_);
  write_main_part([&](std::string_view piece) { deflater.write(piece); });
  zip::Entry main = deflater.finish();
  std::vector<const zip::Entry*> order;
  std::vector<std::unique_ptr<zip::Entry>> holders;
  for (const auto& n : names_) {
    if (n == main_part_) {
      order.push_back(&main);
      continue;
    }
    auto it = parts_.find(n);
    // Entry objects need name + data; avoid copying the data by moving it in and back out.
    auto h = std::make_unique<zip::Entry>();
    h->name = n;
    // A part nobody replaced goes out as the bytes its package stored.
    if (auto st = stored_.find(n); st != stored_.end()) h->stored = st->second;
    else if (it != parts_.end()) h->data.swap(it->second);
    order.push_back(h.get());
    holders.push_back(std::move(h));
  }
  auto restore = [&] {
    for (auto& h : holders) {
      if (h->stored) continue;
      auto it = parts_.find(h->name);
      if (it != parts_.end()) it->second.swap(h->data);
    }
  };
  try {
    opc::write_package(out_path, order);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

std::string Document::add_rel(const std::string& reltype, const std::string& target, bool external) {
  if (!rels_root_) {
    auto it = parts_.find(main_rels_);
    if (it != parts_.end() && !it->second.empty()) {
      xml::parse(rels_doc_, it->second);  // throws on a broken part; save then fails
      rels_root_ = rels_doc_.document_element();
    } else {
      rels_root_ = rels_doc_.append_child("rel:Relationships");
    }
    for (auto c : rels_root_.children())
      if (c.type() == pugi::node_element) rel_ids_.insert(c.attribute("Id").value());
  }
  // Ids only ever join the set, so the first free number never goes down.
  while (rel_ids_.count("rId" + std::to_string(rel_next_))) ++rel_next_;
  std::string id = "rId" + std::to_string(rel_next_);
  rel_ids_.insert(id);
  auto rel = rels_root_.append_child("rel:Relationship");
  rel.append_attribute("Id") = id.c_str();
  rel.append_attribute("Type") = reltype.c_str();
  rel.append_attribute("Target") = target.c_str();
  if (external) rel.append_attribute("TargetMode") = "External";
  xml::register_namespace("", xml::NS_PKG_REL);
  rels_dirty_ = true;
  if (std::find(names_.begin(), names_.end(), main_rels_) == names_.end()) names_.push_back(main_rels_);
  return id;
}

void Document::flush_rels() const {
  if (!rels_dirty_) return;
  rels_dirty_ = false;
  xml::register_namespace("", xml::NS_PKG_REL);
  // Caching the part's text: the Document's content does not change.
  auto& self = const_cast<Document&>(*this);
  self.parts_[main_rels_] = opc::PART_XML_DECLARATION + xml::serialize(rels_root_);
  stored_.erase(main_rels_);
  on_demand_.erase(main_rels_);
}

void Document::ensure_content_type(const std::string& ext) {
  auto it = parts_.find(CONTENT_TYPES);
  if (it == parts_.end() || it->second.empty()) return;
  auto updated = opc::with_default_content_type(it->second, ext);
  if (!updated) return;
  it->second = std::move(*updated);
  stored_.erase(CONTENT_TYPES);
}

}  // namespace qv::docx_io
