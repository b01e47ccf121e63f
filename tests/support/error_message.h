// The message of the error a call raises, for tables of expected messages.
#pragma once

#include <functional>
#include <string>

#include "src/util/error.h"

namespace pixdoc::testing {

// What the pixdoc::Error raised by `call` says; "(no error)" when it raises
// none.
inline std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace pixdoc::testing
