/*
 * Turns a model into plain lines for the report: a short count of what it holds, and a checklist
 * for a carry-forward. The checklist goes over the matters to gather old and ongoing ones, then
 * over the clients to gather those marked new, and gives a group a line only when something was
 * found. Neither function changes the model.
 */
#include "convert/summary.h"

#include "util/clock.h"
#include "util/text.h"


namespace qv::convert {

std::vector<std::string> summary(const model::Model& m) {
  auto or_dash = [](const std::string& s) { return s.empty() ? std::string("—") : s; };
  return {
      "Firm: " + or_dash(m.firm.name),
      "Department: " + or_dash(m.department.name),
      "Heads: " + std::to_string(m.department.heads.size()),
      "Clients (publishable / confidential): " + std::to_string(m.clients.publishable.size()) + " / " +
          std::to_string(m.clients.confidential.size()),
      "Matters (publishable / confidential): " + std::to_string(m.matters_publishable.size()) + " / " +
          std::to_string(m.matters_confidential.size()),
  };
}

namespace {
// First `cap` items joined, with " ..." when there were more.
std::string capped(const std::vector<std::string>& items, size_t cap, const char* sep) {
  // The smaller of cap and size keeps the end iterator inside the vector. With cap 12, 14 items
  // give the first 12 and then " ..."; exactly 12 give no mark.
  std::vector<std::string> head(items.begin(), items.begin() + static_cast<long>(std::min(cap, items.size())));
  std::string s = text::join(head, sep);
  if (items.size() > cap) s += " ...";
  return s;
}
}  // namespace

std::vector<std::string> carry_forward_report(const model::Model& m, int current_year) {
  // Matches a whole four-digit year from 1900 to 2099: "May 2023" gives 2023, while "FY2023" gives
  // nothing because no word boundary precedes the digits.
  static const text::Regex year_re(R"(\b(?:19|20)\d{2}\b)");
  std::vector<std::string> out;
  out.emplace_back(
      "CARRY-FORWARD: data from last year's submission was copied into this year's form (same directory, new "
      "year). Review and update the items below before submitting.");
  std::vector<std::string> old, ongoing;
  for (const auto* list : {&m.matters_publishable, &m.matters_confidential}) {
    int n = 0;
    for (const auto& mt : *list) {
      ++n;
      std::string name = mt.client_name.empty() ? "matter " + std::to_string(n) : mt.client_name;
      std::string dates = mt.start_date + " " + mt.end_date + " " + mt.status;
      // Stays -1 when no year is found, which keeps such a matter off the old list.
      int latest = -1;
      for (const auto& y : year_re.find_all(dates))
        if (auto v = text::digits_value(y.group())) latest = std::max(latest, static_cast<int>(*v));
      // With current_year 2025, a latest year of 2023 is below 2024 and is listed; 2024 is not.
      if (current_year != 0 && latest >= 0 && latest < current_year - 1)
        old.push_back(name + " (latest date " + std::to_string(latest) + ")");
      std::string st = text::lower(mt.status);
      // A substring test, so "Ongoing since 2022" counts. One matter can land in both lists.
      if (st.find("ongoing") != std::string::npos || st.find("current") != std::string::npos ||
          st.find("in progress") != std::string::npos)
        ongoing.push_back(name);
    }
  }
  if (!old.empty())
    out.push_back("Matters outside the ~12-month window (consider removing or updating the dates): " +
                  capped(old, 12, "; "));
  if (!ongoing.empty())
    out.push_back("Matters marked 'Ongoing/Current' — update the status and dates: " + capped(ongoing, 12, "; "));
  std::vector<std::string> fresh;
  for (const auto* list : {&m.clients.publishable, &m.clients.confidential})
    for (const auto& c : *list) {
      // Here the whole trimmed value must match, so "new client" is not counted.
      std::string v = text::lower(text::trim(c.new_));
      if (v == "yes" || v == "y" || v == "new") fresh.push_back(c.name);
    }
  if (!fresh.empty())
    out.push_back("Clients marked 'New' last year — check whether they are still new: " + capped(fresh, 10, ", "));
  out.emplace_back(
      "Also update manually: partner/lawyer counts, matter values, and add new matters/lawyers from the past year.");
  return out;
}

std::vector<std::string> carry_forward_report(const model::Model& m) {
  auto now = clock::local_now();
  // tm_year counts from 1900. Without a local time the year is 0, and the rest of the checklist
  // still appears.
  return carry_forward_report(m, now ? now->tm_year + 1900 : 0);
}

}  // namespace qv::convert
