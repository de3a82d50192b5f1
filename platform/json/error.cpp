/*
 * Builds an error's display string, adding line and column only when the position is known.
 */
#include "platform/json/error.h"

namespace vellora::json {

std::string Error::text() const {
  if (!position.known()) return message;
  return message + " at line " + std::to_string(position.line) + " column " +
         std::to_string(position.column);
}

}  // namespace vellora::json
