// Writing operations of the older form, exposed for their tests.
#pragma once

#include "docx_io/package.h"
#include "legal500_old/locate.h"
#include "model/model.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::legal500_old {

// Display label of each matter-field key, as reports and the coverage check name it.
std::string matter_field_label(const std::string& key);

// Missed matter fields: display label -> count, in the order first missed.
using Misses = std::vector<std::pair<std::string, int>>;

bool set_textbox(Node p, const std::string& text);
void write_practice(docx_io::Document& doc, const std::string& value, std::vector<std::string>& report);
bool is_blank_row(Node row);
// Fills a list table below its header rows; each item holds its column values in order.
void fill_rows(Node table, const std::vector<std::vector<std::string>>& items, size_t header_rows);
void renumber_lawyer_header(Node table, const std::string& model_heading, int n);
void write_lawyers(docx_io::Document& doc, const std::string& prefix, const std::vector<model::Person>& lawyers,
                   bool ranked, std::vector<std::string>& report);
void write_matters(docx_io::Document& doc, const std::string& kind, const std::vector<model::Matter>& matters,
                   std::vector<std::string>& report, bool break_first = false);
void fill_one_matter(docx_io::Document& doc, Node table, const model::Matter& m, Misses& misses,
                     const std::string& number);
void append_press_to_cell(docx_io::Document& doc, Node cell, const std::vector<model::PressItem>& items);
bool fill_juris(Node table, const std::vector<std::string>& items, const std::string& text);
bool fill_section(Node table, const std::string& key, const std::vector<std::string>& items,
                  std::array<std::string, 3> (*splitter)(std::string_view));
void trim_section_rows(Node table, size_t first_data_row, size_t keep);

}  // namespace qv::legal500_old
