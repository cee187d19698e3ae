/*
 * Handles the parts common to zipped XML packages: part names, relationship targets, content types
 * and the final save. The functions work from their arguments, but with_default_content_type also
 * changes the current prefix registry, which serialize then reads. Errors from the zip and file
 * layers become SaveError, except a zip error of kind Changed, which passes through as it is.
 */
#include "opc/package.h"

#include "opc/xml.h"
#include "util/fs.h"
#include "util/text.h"

namespace qv::opc {

std::string normal_part_path(std::string_view path) {
  std::vector<std::string> segs;
  for (const auto& s : text::split(std::string(path), "/")) {
    if (s.empty() || s == ".") continue;
    if (s == "..") {
      // The whole path is refused rather than cut at the root: "a/../../b" gives "", not "b".
      if (segs.empty()) return {};
      segs.pop_back();
    } else {
      segs.push_back(s);
    }
  }
  return text::join(segs, "/");
}

std::map<std::string, std::string> relationship_targets(std::string_view rels_xml) {
  std::map<std::string, std::string> out;
  pugi::xml_document rd;
  xml::parse(rd, rels_xml);
  for (auto c : rd.document_element().children()) {
    if (c.type() != pugi::node_element) continue;
    std::string id = c.attribute("Id").value(), target = c.attribute("Target").value();
    // When an Id repeats, the last target wins. Targets are kept as written, not resolved to part
    // names.
    if (!id.empty() && !target.empty()) out[id] = target;
  }
  return out;
}

std::optional<std::string> with_default_content_type(std::string_view types_xml, const std::string& ext) {
  pugi::xml_document cd;
  xml::parse(cd, types_xml);
  pugi::xml_node croot = cd.document_element();
  // Parsing has renamed elements to their aliases, so "ct:Default" matches whatever prefix the
  // part used.
  for (auto c : croot.children("ct:Default"))
    if (text::lower(c.attribute("Extension").value()) == ext) return std::nullopt;
  static const std::map<std::string, std::string> types = {
      {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"},  {"png", "image/png"},    {"gif", "image/gif"},
      {"bmp", "image/bmp"},   {"tif", "image/tiff"},  {"tiff", "image/tiff"}, {"emf", "image/x-emf"},
      {"wmf", "image/x-wmf"},
  };
  auto t = types.find(ext);
  // An extension outside the table names its own type: "webp" gives "image/webp".
  std::string ctype = t != types.end() ? t->second : "image/" + ext;
  pugi::xml_node d = croot.prepend_child("ct:Default");
  d.append_attribute("Extension") = ext.c_str();
  d.append_attribute("ContentType") = ctype.c_str();
  // Written as Word writes it, with a default namespace: LibreOffice cannot read a prefixed one.
  xml::register_namespace("", xml::NS_CT);
  // serialize writes only the element tree, so the declaration is put in front here.
  return PART_XML_DECLARATION + xml::serialize(croot);
}

void write_package(const std::string& out_path, const std::vector<const zip::Entry*>& entries) {
  try {
    fs::atomic_replace(out_path, [&](const std::string& tmp) { zip::write_all(tmp, entries); });
  } catch (const zip::ZipError& e) {
    // A carried stream read from its own file, which changed: not the output's failure.
    if (e.kind() == zip::ZipErrorKind::Changed) throw;
    int err = e.sys_errno();
    throw SaveError(e.what(), fs::is_permission_errno(err), err);
  } catch (const fs::FsError& e) {
    throw SaveError(e.what(), e.permission(), e.sys_errno());
  }
}

}  // namespace qv::opc
