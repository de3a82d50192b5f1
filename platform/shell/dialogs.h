// Native message and file-open dialogs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellora::shell {

enum class MessageKind { Info, Warning, Error };

struct MessageDialog {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::Info;
};

struct FileFilter {
  std::string name;                     // "Text"
  std::vector<std::string> extensions;  // "txt", "md" (no dot)
};

struct FileOpenOptions {
  std::string title;  // empty: the platform's
  bool multiple = false;
  std::vector<FileFilter> filters;
};

// Absent when cancelled; one path unless `multiple`.
using FileOpenResult = std::optional<std::vector<std::string>>;

}  // namespace vellora::shell
