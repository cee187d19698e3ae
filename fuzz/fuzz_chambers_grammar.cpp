// The Chambers answer grammar on arbitrary text: every cutter and its renderer, no crash.
#include "chambers/grammar.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  using namespace qv::chambers;
  (void)split_people_parts(s);
  auto people = split_people(s);
  (void)cross_text(s);
  auto [cross, juris] = parse_cross(s);
  auto firms = split_firms(s);
  for (const auto& f : firms) (void)firm_commas(f);
  (void)firm_commas(s);
  auto [start, status] = parse_status_dates(s);
  (void)looks_boilerplate(s);
  (void)yn_short(s);

  // What was read renders back as answer text.
  qv::model::Matter m;
  m.client_name = s;
  m.lead_lawyer = people;
  m.other_firms = firms;
  m.cross_border = cross;
  m.jurisdictions = juris;
  m.cross_border_text = s;
  m.start_date = start;
  m.status = status;
  m.end_date = s;
  (void)format_cross(m);
  (void)format_dates_status(m);
  (void)real_matter(m);
  return 0;
}
