// Lets GoogleTest show an AppError in its diagnostic form.
#pragma once

#include <ostream>

#include "base/app_error.h"

namespace vellora {

inline void PrintTo(const AppError& error, std::ostream* out) {
  *out << debug_app_error(error);
}

}  // namespace vellora
