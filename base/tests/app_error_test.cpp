/*
 * Pins the exact text of both renderings of AppError, the sentence for a user and the diagnostic
 * form, by comparing whole strings. A table drives one check of each form per error; the other
 * tests cover the indented diagnostic form and an error built from a std::error_code.
 */
#include "base/app_error.h"

#include <gtest/gtest.h>

namespace vellora {
namespace {

struct ErrorForms {
  AppError error;
  std::string display;
  std::string debug;
};

TEST(AppErrorTest, DisplayAndDiagnosticForms) {
  // The last row gives the length 6 because its text holds a zero byte, where a plain literal
  // would end after "nul".
  const ErrorForms cases[] = {
      {AppError::io("denied"), "denied", R"(Io { reason: "denied" })"},
      {AppError::not_found("abc"), "That script no longer exists.", R"(NotFound { id: "abc" })"},
      {AppError::invalid("bad script id: ../x"), "bad script id: ../x",
       R"(Invalid { reason: "bad script id: ../x" })"},
      {AppError::nothing_to_import(), "There's no text to import.", "NothingToImport"},
      {AppError::speech("say \"hi\"\n"), "say \"hi\"\n", R"(Speech { reason: "say \"hi\"\n" })"},
      {AppError::io(std::string("nul\0\x1b\x7f", 6)), std::string("nul\0\x1b\x7f", 6),
       R"(Io { reason: "nul\0\u{1b}\u{7f}" })"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt_app_error(c.error), c.display);
    EXPECT_EQ(debug_app_error(c.error), c.debug);
  }
}

TEST(AppErrorTest, AlternateDiagnosticPutsFieldOnItsOwnLine) {
  EXPECT_EQ(debug_app_error(AppError::io("x"), true), "Io {\n    reason: \"x\",\n}");
  // Having no field, this kind returns before any braces are added.
  EXPECT_EQ(debug_app_error(AppError::nothing_to_import(), true), "NothingToImport");
}

TEST(AppErrorTest, IoFromErrorCodeKeepsThePlatformText) {
  auto error = AppError::io(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(error.kind(), AppError::Kind::Io);
  EXPECT_EQ(fmt_app_error(error), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vellora
