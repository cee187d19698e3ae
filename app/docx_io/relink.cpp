// Completing carried-in links and pictures inside the receiving package.
#include "docx_io/package.h"
#include "docx_io/rich.h"
#include "docx_io/settings.h"
#include "docx_io/xml.h"
#include "util/zip.h"

#include <cstring>

namespace qv::docx_io {

Document::~Document() {
  if (settings().img_src == this) settings().img_src = nullptr;
}

std::string Document::add_hyperlink(const std::string& url) { return add_rel(REL_HYPERLINK, url, true); }

std::string Document::add_image(const std::string& data, const std::string& ext) {
  const std::string dir = main_dir();
  int n = 1;
  while (parts.count(dir + "media/qvimg" + std::to_string(n) + "." + ext)) ++n;
  std::string leaf = "media/qvimg" + std::to_string(n) + "." + ext;
  parts[dir + leaf] = data;
  names.push_back(dir + leaf);
  ensure_content_type(ext);
  return add_rel(REL_IMAGE, leaf);
}

void Document::ensure_vml_namespaces() {
  const std::pair<const char*, const char*> vml[] = {{"v", xml::NS_V}, {"o", xml::NS_O}, {"w10", xml::NS_W10}};
  for (auto [prefix, uri] : vml) {
    xml::register_namespace(prefix, uri);
    std::string decl = std::string("xmlns:") + prefix + "=";
    if (orig_root_attrs.find(decl) == std::string::npos) orig_root_attrs += " " + decl + "\"" + uri + "\"";
  }
}

// Both relinks change attributes only, so they walk the tree in place rather than
// listing every element of a large one first.
void Document::relink_stashed_links() {
  walk_pruned(root, [&](Node h) {
    pugi::xml_attribute mark = is(h, "w:hyperlink") ? h.attribute(QV_URL) : pugi::xml_attribute();
    if (!mark) return true;
    std::string url = mark.value();
    h.remove_attribute(mark);
    if (url.empty()) return true;
    std::string id = add_hyperlink(url);
    pugi::xml_attribute rid = h.attribute(R_ID);
    if (!rid) rid = h.append_attribute(R_ID);
    rid.set_value(id.c_str());
    return true;
  });
}

void Document::relink_stashed_images() {
  bool vml = false;
  walk_pruned(root, [&](Node e) {
    pugi::xml_attribute mark = e.attribute(QV_IMG);
    if (!mark) return true;
    std::string key = mark.value();
    e.remove_attribute(mark);
    auto it = settings().img_stash.find(key);
    if (it == settings().img_stash.end()) return true;
    std::string id = add_image(it->second.data, it->second.ext);
    std::string_view name = e.name();
    bool imagedata = name.substr(name.find(':') + 1) == "imagedata";
    const char* attr = imagedata ? R_ID : "r:embed";
    pugi::xml_attribute ref = e.attribute(attr);
    if (!ref) ref = e.append_attribute(attr);
    ref.set_value(id.c_str());
    vml = vml || imagedata;
    return true;
  });
  if (vml) ensure_vml_namespaces();
}

}  // namespace qv::docx_io
