// Errors of the conversion core.
#pragma once

#include <stdexcept>
#include <string>

namespace qv::convert {

// A refusal whose message is one complete sentence for the user.
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user cancelled a lawyer dialog.
class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("cancelled") {}
};

}  // namespace qv::convert
