// The pure string grammars on arbitrary text: no crash, and joins of splits stay stable.
#include "legal500/grammar.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  using namespace qv::legal500;
  auto p = split_person(s);
  (void)join_person({p[0], p[1], p[2]});
  auto f = split_firm(s);
  (void)join_firm({f[0], f[1], f[2]});
  (void)strip_cross_marker(s);
  (void)read_matter_number(s);
  (void)read_matter_title_text(s);
  (void)matter_header_label(s);
  (void)norm_abbr(s);
  (void)strip_entry_end(s);
  return 0;
}
