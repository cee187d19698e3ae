#include "docx_io/package.h"

#include "opc/xml.h"
#include "util/fs.h"
#include "util/text.h"
#include "util/zip.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace qv::docx_io {

std::string normal_part_path(std::string_view path) {
  std::vector<std::string> segs;
  for (const auto& s : text::split(std::string(path), "/")) {
    if (s.empty() || s == ".") continue;
    if (s == "..") {
      if (segs.empty()) return {};
      segs.pop_back();
    } else {
      segs.push_back(s);
    }
  }
  return text::join(segs, "/");
}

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

std::string xml_decl_lf() { return "<?xml version='1.0' encoding='UTF-8'?>\n"; }

}  // namespace

Document::Document(const std::string& p) : path(p) { open(false); }

Document::Document(const std::string& p, MainOnly) : path(p), main_only_(true) { open(true); }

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
    reader = std::make_unique<zip::Reader>(path);
    main_part = find_main_part(*reader);
    std::string dir = main_dir();
    main_rels = entry_named(*reader, dir + "_rels/" + main_part.substr(dir.size()) + ".rels");
    if (!main_only) {
      entries = reader->read_all();
    } else {
      for (const auto& n : reader->names())
        if (n == main_part || n == main_rels) entries.push_back(zip::Entry{n, *reader->read(n, xml::kMaxPartBytes)});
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
      if (name != main_part) stored_.emplace(std::move(name), std::move(st));
  } catch (const zip::ZipError&) {
    stored_.clear();  // the parts were read; they are compressed afresh on saving
  }
}

const std::string* Document::part(const std::string& name) const {
  if (name == main_rels) flush_rels();
  if (auto it = parts.find(name); it != parts.end()) return &it->second;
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
  size_t slash = main_part.rfind('/');
  return slash == std::string::npos ? "" : main_part.substr(0, slash + 1);
}

bool Document::changed() const { return changed_ || (reader_ && !reader_->unchanged()); }

const zip::Stored* Document::stored_part(const std::string& name) const {
  auto it = stored_.find(name);
  if (it == stored_.end() && main_only_ && !on_demand_.count(name)) {
    try {
      std::vector<std::string> one = {name};
      auto got = reader_->read_stored(&one);
      // A damaged picture must not travel into an output: it is then read (and refused) by `part`.
      if (!got.empty() && zip::intact(got[0].second)) it = stored_.emplace(name, std::move(got[0].second)).first;
    } catch (const zip::ZipError& e) {
      // read as plain bytes instead, or found missing, by `part`
      if (e.kind() == zip::ZipErrorKind::Changed) changed_ = true;
    }
  }
  return it == stored_.end() ? nullptr : &it->second;
}

void Document::set_part(const std::string& name, std::string bytes) {
  if (name == main_rels) {
    // the new bytes replace whatever add_rel collected
    rels_dirty_ = false;
    rels_doc_.reset();
    rels_root_ = {};
    rel_ids_.clear();
    rel_next_ = 1;
  }
  parts[name] = std::move(bytes);
  stored_.erase(name);
  on_demand_.erase(name);
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

void Document::load(std::vector<zip::Entry>& entries) {
  bool have_main = false;
  for (auto& e : entries) {
    names.push_back(e.name);
    if (e.name == main_part) {
      doc_raw = std::move(e.data);
      have_main = true;
    } else {
      parts[e.name] = std::move(e.data);
    }
  }
  if (!have_main) throw PackageError(PackageErrorKind::MissingMain, "not a Word document (missing " + main_part + ")");
  try {
    xml::check_markup(doc_raw);  // before any work on the text
  } catch (const xml::XmlError& e) {
    throw PackageError(PackageErrorKind::TooLarge, main_part + ": " + e.what());
  }

  // The root start tag as written, for declarations that only attribute values name.
  if (auto tag = xml::root_start_tag(doc_raw); xml::starts_with_name(tag, "w:document"))
    orig_root_attrs = qv::text::sanitize_utf8(tag.substr(11, tag.size() - 12));

  // Table and cell layout properties are a third of a large form's tree, and nothing
  // that only reads a package looks at them.
  if (main_only_) xml::drop_elements(doc_raw, xml::NS_W, {"tblPr", "tblGrid", "tcPr"});
  xml::register_all_namespaces(doc_raw);
  try {
    xml::parse_in_place(xml, doc_raw);  // doc_raw becomes the tree's storage
  } catch (const xml::XmlError& e) {
    throw PackageError(e.kind() != xml::XmlErrorKind::Parse ? PackageErrorKind::TooLarge : PackageErrorKind::Xml,
                       main_part + ": " + e.what());
  }
  root = xml.document_element();
  body = root.child("w:body");

  if (auto it = parts.find(main_rels); it != parts.end() && !it->second.empty()) {
    pugi::xml_document rd;
    try {
      xml::parse(rd, it->second);
      for (auto c : rd.document_element().children()) {
        if (c.type() != pugi::node_element) continue;
        std::string id = c.attribute("Id").value(), target = c.attribute("Target").value();
        if (!id.empty() && !target.empty()) rels[id] = target;
      }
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
  if (orig_root_attrs.empty() || !xml::starts_with_name(s, "w:document")) return;
  size_t close = s.find('>');
  std::string tag = s.substr(0, close);
  std::vector<std::string> have;
  for (auto& [prefix, decl] : xml::prefixed_declarations(tag)) have.push_back(prefix);
  std::string extra;
  for (auto& [prefix, decl] : xml::prefixed_declarations(orig_root_attrs)) {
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
  zip::Deflater deflater(main_part);
  write_main_part([&](std::string_view piece) { deflater.write(piece); });
  zip::Entry main = deflater.finish();
  std::vector<const zip::Entry*> order;
  std::vector<std::unique_ptr<zip::Entry>> holders;
  for (const auto& n : names) {
    if (n == main_part) {
      order.push_back(&main);
      continue;
    }
    auto it = parts.find(n);
    // Entry objects need name + data; avoid copying the data by moving it in and back out.
    auto h = std::make_unique<zip::Entry>();
    h->name = n;
    // A part nobody replaced goes out as the bytes its package stored.
    if (auto st = stored_.find(n); st != stored_.end()) h->stored = st->second;
    else if (it != parts.end()) h->data.swap(it->second);
    order.push_back(h.get());
    holders.push_back(std::move(h));
  }
  auto restore = [&] {
    for (auto& h : holders) {
      if (h->stored) continue;
      auto it = parts.find(h->name);
      if (it != parts.end()) it->second.swap(h->data);
    }
  };
  try {
    fs::atomic_replace(out_path, [&](const std::string& tmp) { zip::write_all(tmp, order); });
  } catch (const zip::ZipError& e) {
    restore();
    int err = e.sys_errno();
    throw SaveError(e.what(), fs::is_permission_errno(err), err);
  } catch (const fs::FsError& e) {
    restore();
    throw SaveError(e.what(), e.permission(), e.sys_errno());
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

std::string Document::add_rel(const std::string& reltype, const std::string& target, bool external) {
  if (!rels_root_) {
    auto it = parts.find(main_rels);
    if (it != parts.end() && !it->second.empty()) {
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
  if (std::find(names.begin(), names.end(), main_rels) == names.end()) names.push_back(main_rels);
  return id;
}

void Document::flush_rels() const {
  if (!rels_dirty_) return;
  rels_dirty_ = false;
  xml::register_namespace("", xml::NS_PKG_REL);
  // Caching the part's text: the Document's content does not change.
  auto& self = const_cast<Document&>(*this);
  self.parts[main_rels] = xml_decl_lf() + xml::serialize(rels_root_);
  stored_.erase(main_rels);
  on_demand_.erase(main_rels);
}

void Document::ensure_content_type(const std::string& ext) {
  auto it = parts.find(CONTENT_TYPES);
  if (it == parts.end() || it->second.empty()) return;
  pugi::xml_document cd;
  xml::parse(cd, it->second);
  pugi::xml_node croot = cd.document_element();
  for (auto c : croot.children("ct:Default"))
    if (qv::text::lower(c.attribute("Extension").value()) == ext) return;
  static const std::map<std::string, std::string> types = {
      {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"},  {"png", "image/png"},    {"gif", "image/gif"},
      {"bmp", "image/bmp"},   {"tif", "image/tiff"},  {"tiff", "image/tiff"}, {"emf", "image/x-emf"},
      {"wmf", "image/x-wmf"},
  };
  auto t = types.find(ext);
  std::string ctype = t != types.end() ? t->second : "image/" + ext;
  pugi::xml_node d = croot.prepend_child("ct:Default");
  d.append_attribute("Extension") = ext.c_str();
  d.append_attribute("ContentType") = ctype.c_str();
  // Written as Word writes it, with a default namespace: LibreOffice cannot read a prefixed one.
  xml::register_namespace("", xml::NS_CT);
  it->second = xml_decl_lf() + xml::serialize(croot);
  stored_.erase(CONTENT_TYPES);
}

}  // namespace qv::docx_io
