// Completing carried-in links and pictures inside the receiving package.
#include "docx_io/package.h"
#include "docx_io/rich.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "opc/xml.h"
#include "util/zip.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace qv::docx_io {

Document::~Document() {
  if (settings().img_src == this) settings().img_src = nullptr;
}

std::string Document::add_hyperlink(const std::string& url) { return add_rel(REL_HYPERLINK, url, true); }

std::string Document::new_image_name(const std::string& ext) const {
  int n = 1;
  auto taken = [&](const std::string& name) {
    return parts_.count(name) || stored_.count(name) || std::find(names_.begin(), names_.end(), name) != names_.end();
  };
  while (taken(main_dir() + "media/qvimg" + std::to_string(n) + "." + ext)) ++n;
  return "media/qvimg" + std::to_string(n) + "." + ext;
}

std::string Document::add_image(const std::string& data, const std::string& ext) {
  std::string leaf = new_image_name(ext);
  set_part(main_dir() + leaf, data);
  ensure_content_type(ext);
  return add_rel(REL_IMAGE, leaf);
}

std::string Document::add_image(const zip::Stored& stored, const std::string& ext) {
  std::string leaf = new_image_name(ext);
  const std::string name = main_dir() + leaf;
  set_part(name, {});
  parts_.erase(name);  // held as stored only; `part` inflates it if asked
  stored_[name] = stored;
  ensure_content_type(ext);
  return add_rel(REL_IMAGE, leaf);
}

void Document::ensure_vml_namespaces() {
  const std::pair<const char*, const char*> vml[] = {{"v", xml::NS_V}, {"o", xml::NS_O}, {"w10", xml::NS_W10}};
  for (auto [prefix, uri] : vml) {
    xml::register_namespace(prefix, uri);
    std::string decl = std::string("xmlns:") + prefix + "=";
    if (orig_root_attrs_.find(decl) == std::string::npos) orig_root_attrs_ += " " + decl + "\"" + uri + "\"";
  }
}

namespace {

// A carried link's runs name the "Hyperlink" character style; a template without it shows
// them as plain text. Word adds the style when it inserts a link: so do we.
void ensure_hyperlink_style(Document& doc) {
  const std::string* part = doc.part("word/styles.xml");
  if (!part) return;
  std::string styles = *part;
  if (styles.find("w:styleId=\"Hyperlink\"") != std::string::npos) return;
  const size_t close = styles.rfind("</w:styles>");
  if (close == std::string::npos) return;  // another prefix: leave the part as it is
  std::string style =
      "<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/>";
  if (styles.find("w:styleId=\"DefaultParagraphFont\"") != std::string::npos)
    style += "<w:basedOn w:val=\"DefaultParagraphFont\"/>";
  style += "<w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/><w:rPr><w:color w:val=\"";
  style += LINK_COLOR;
  style += "\"/><w:u w:val=\"single\"/></w:rPr></w:style>";
  styles.insert(close, style);
  doc.set_part("word/styles.xml", std::move(styles));
}

}  // namespace

// Both relinks change attributes only, so they walk the tree in place rather than
// listing every element of a large one first.
void Document::relink_stashed_links() {
  bool styled = false;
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
    for (Node r : children(h, "w:r"))
      styled = styled || std::string_view(r.child("w:rPr").child("w:rStyle").attribute("w:val").value()) == "Hyperlink";
    return true;
  });
  if (styled) ensure_hyperlink_style(*this);
}

// A picture whose stored stream does not inflate to its size and CRC does not travel: the
// element keeps no reference, and the check that reads the output back names it as missing.
// A source file changed since it was read stops the save (zip::ZipError, Changed).
void Document::relink_stashed_images() {
  bool vml = false;
  // A picture shown twice is checked once: by its bytes, or by where they wait.
  std::map<std::pair<const void*, std::string>, bool> intact;
  walk_pruned(root, [&](Node e) {
    pugi::xml_attribute mark = e.attribute(QV_IMG);
    if (!mark) return true;
    std::string key = mark.value();
    e.remove_attribute(mark);
    auto it = settings().img_stash.find(key);
    if (it == settings().img_stash.end()) return true;
    const StashedImage& img = it->second;
    if (img.stored) {
      const zip::Stored& st = *img.stored;
      const void* held = st.bytes ? static_cast<const void*>(st.bytes.get()) : st.origin.get();
      auto [known, fresh] = intact.try_emplace({held, st.bytes ? std::string() : st.entry});
      if (fresh) known->second = zip::intact(*img.stored);
      if (!known->second) return true;
    }
    std::string id = img.stored ? add_image(*img.stored, img.ext) : add_image(img.data, img.ext);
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
