/*
 * Turns the window list into JSON text and back, and moves that text to and from disk. Loading
 * runs from the file's text through the JSON parser to one record per label, and the first bad
 * entry fails the whole load. Saving goes through a temporary file and a rename. The functions
 * keep no state of their own: callers hold the list and pass it in, and labels are found by linear
 * search.
 */
#include "platform/shell/window_state.h"

#include <array>
#include <fstream>
#include <limits>
#include <system_error>

#include "platform/files/whole_file.h"
#include "platform/json/json.h"

namespace vellora::shell {

namespace {

// A name's place here is the number read_geometry switches on, so reordering the names means
// renumbering its cases.
constexpr std::array<std::string_view, 7> kFields = {"width",     "height",    "x",         "y",
                                                     "maximized", "decorated", "fullscreen"};

json::ReadResult<int32_t> read_i32(const json::Value& value) {
  // Reads at 64 bits first so that a number out of range is refused instead of wrapped: 3000000000
  // would otherwise become -1294967296.
  auto wide = TRY(json::read_i64(value));
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
    return json::invalid_value(value, "i32");
  }
  return static_cast<int32_t>(wide);
}

json::ReadResult<WindowGeometry> read_geometry(const json::Value& value) {
  WindowGeometry g;
  json::RecordShape shape{"WindowState", kFields, false};
  auto read = json::read_record(
      value, shape, [&](size_t field, const json::Value& v) -> Result<void, json::Error> {
        switch (field) {
          case 0:
          case 1: {
            auto n = TRY(json::read_u32(v));
            (field == 0 ? g.width : g.height) = n;
            return {};
          }
          case 2:
          case 3: {
            auto n = TRY(read_i32(v));
            (field == 2 ? g.x : g.y) = n;
            return {};
          }
          // Fields 4 to 6 are the flags. A field added after them would land here too and set
          // fullscreen.
          default: {
            auto b = TRY(json::read_bool(v));
            (field == 4 ? g.maximized : field == 5 ? g.decorated : g.fullscreen) = b;
            return {};
          }
        }
      });
  if (!read) return std::move(read).error();
  return g;
}

}  // namespace

std::string window_states_to_json(const WindowStates& states) {
  json::Object root;
  for (const auto& [label, g] : states) {
    json::Object entry;
    // These names have to match kFields, by which read_geometry finds them again.
    entry.push_back({"width", json::Value(g.width)});
    entry.push_back({"height", json::Value(g.height)});
    entry.push_back({"x", json::Value(g.x)});
    entry.push_back({"y", json::Value(g.y)});
    entry.push_back({"maximized", json::Value(g.maximized)});
    entry.push_back({"decorated", json::Value(g.decorated)});
    entry.push_back({"fullscreen", json::Value(g.fullscreen)});
    root.push_back({label, json::Value(std::move(entry))});
  }
  return json::to_pretty(json::Value(std::move(root)));
}

Result<WindowStates, Error> window_states_from_json(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return fail(Error{parsed.error().text()});
  if (!parsed->is_object()) return fail(Error{json::invalid_type(*parsed, "a map").text()});
  WindowStates states;
  for (const auto& member : parsed->as_object()) {
    auto geometry = read_geometry(member.value);
    if (!geometry) return fail(Error{geometry.error().text()});
    bool replaced = false;
    // A repeated label overwrites the earlier entry in place, so the last one wins and labels stay
    // unique.
    for (auto& [label, g] : states) {
      if (label == member.key) {
        g = *geometry;
        replaced = true;
      }
    }
    if (!replaced) states.emplace_back(member.key, *geometry);
  }
  return states;
}

Result<WindowStates, Error> load_window_states(const std::filesystem::path& file) {
  auto text = files::read_whole_file(file);
  if (!text) return fail(Error{"could not read " + file.string() + ": " + text.error().message()});
  if (!text->has_value()) return WindowStates{};
  return window_states_from_json(**text);
}

Result<void, Error> save_window_states(const std::filesystem::path& file,
                                       const WindowStates& states) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec)
    return fail(Error{"could not create " + file.parent_path().string() + ": " + ec.message()});
  auto temporary = file;
  temporary.replace_extension("json.tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << window_states_to_json(states);
    // Forces the buffered bytes out so that a full disk shows in the check below, while the old
    // file is still in place. The end of the block then closes the stream before the rename.
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return fail(Error{"could not write " + temporary.string()});
    }
  }
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    // A second code keeps the rename's error in ec for the message below.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return fail(Error{"could not replace " + file.string() + ": " + ec.message()});
  }
  return {};
}

void record_window_state(WindowStates& states, std::string_view label,
                         const WindowGeometry& geometry) {
  for (auto& [stored_label, stored] : states) {
    if (stored_label != label) continue;
    // With 1100x720 stored and a maximized 1920x1080 reported, 1100x720 stays and just the flags
    // change.
    if (geometry.maximized || geometry.fullscreen) {
      stored.maximized = geometry.maximized;
      stored.fullscreen = geometry.fullscreen;
      stored.decorated = geometry.decorated;
    } else {
      stored = geometry;
    }
    return;
  }
  // First record while maximized: the size and position are all we have.
  states.emplace_back(std::string(label), geometry);
}

// The pointer leads into `states`: recording a new label can reallocate the vector and leave it
// dangling. Null means the label is not stored.
const WindowGeometry* find_window_state(const WindowStates& states, std::string_view label) {
  for (const auto& [stored_label, stored] : states) {
    if (stored_label == label) return &stored;
  }
  return nullptr;
}

bool position_visible(const Rect& window, const std::vector<Rect>& monitors) {
  for (const Rect& m : monitors) {
    // The sums are 64-bit because x plus width can exceed int32_t. On a monitor spanning 0 to
    // 1920, a window at x 1900 overlaps by 20 pixels and counts; one at 1920 gives right == left
    // and does not.
    int64_t left = std::max<int64_t>(window.x, m.x);
    int64_t top = std::max<int64_t>(window.y, m.y);
    int64_t right = std::min<int64_t>(int64_t{window.x} + window.width, int64_t{m.x} + m.width);
    int64_t bottom = std::min<int64_t>(int64_t{window.y} + window.height, int64_t{m.y} + m.height);
    if (right > left && bottom > top) return true;
  }
  return false;
}

}  // namespace vellora::shell
