// Shared bits of the fuzz harnesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::fuzz {

// Writes the bytes to a per-process scratch file and returns its path.
std::string scratch_file(const uint8_t* data, size_t size, const char* ext);
// A Word package whose main part is `document_xml`.
std::string package_with_main_part(const std::string& document_xml);
// A scratch path for outputs.
std::string scratch_output(const char* ext);

}  // namespace qv::fuzz
