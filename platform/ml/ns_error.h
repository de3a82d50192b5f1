// The error object of the model layer (NSError): a domain, a code and a
// user-info dictionary, with a one-line description for messages:
//
//   NSError { code: 3, localizedDescription: "...", domain: "com.apple.CoreML",
//             userInfo: {"NSLocalizedDescription": "..."}, .. }
//
// (on one line). Thread safety: any thread; a value type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ml/foundation.h"

namespace vellora::ns {

// The user-info key of the localised description.
inline constexpr std::string_view kLocalizedDescriptionKey = "NSLocalizedDescription";

class Error {
 public:
  Error(std::string domain, std::int64_t code, StringDictionary user_info = {});

  // An error whose user info holds only the localised description.
  static Error with_description(std::string domain, std::int64_t code, std::string description);

  const std::string& domain() const { return domain_; }
  std::int64_t code() const { return code_; }
  const StringDictionary& user_info() const { return user_info_; }

  // The user info's description, or else "The operation couldn’t be
  // completed. ({domain} error {code}.)".
  std::string localized_description() const;

  // One line: code, localized description, domain and user info, with
  // quotes, backslashes and control characters escaped in every text.
  std::string description() const;

  bool operator==(const Error&) const = default;

 private:
  std::string domain_;
  std::int64_t code_;
  StringDictionary user_info_;
};

// text in double quotes: \" \\ \t \r \n \0 as such, other control characters
// as \u{hex}; everything else unchanged.
std::string quote_text(std::string_view text);

}  // namespace vellora::ns
