/*
 * Tells the older form by elimination and wording: a tagged firm or team control rules it out,
 * then one known phrase in the body, in matching case, is enough.
 */
#include "docx_io/element.h"
#include "legal500_old/legal500_old.h"

namespace qv::legal500_old {

bool is_old_format(const docx_io::Document& doc) {
  using namespace docx_io;
  if (find_sdt_by_tag(doc.root, "input_firm_name") || find_sdt_by_tag(doc.root, "input_team_name")) return false;
  std::string t = text_of(doc.body);
  for (const char* label : {"Publishable matter", "what sets your practice apart", "Active key clients"})
    if (t.find(label) != std::string::npos) return true;
  return false;
}

}  // namespace qv::legal500_old
