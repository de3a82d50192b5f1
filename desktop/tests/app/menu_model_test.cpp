/*
 * Checks the application menu as data, without opening a window. describe flattens a submenu into
 * one string per item, so that a whole submenu can be compared with a list in a single
 * expectation, order included. std_item builds the matching string for the platform's standard
 * items.
 */
#include "app/menu_model.h"

#include <gtest/gtest.h>

namespace vellora::app {
namespace {

// Each kind gets its own form, so an item of the wrong kind can't match: "---", "std:number:text",
// "id|text|accelerator" or "id|text|[x]". A normal item without an accelerator keeps its last bar,
// as in "check-updates|Check for Updates…|".
std::vector<std::string> describe(const Submenu& submenu) {
  std::vector<std::string> out;
  for (const MenuItem& item : submenu.items) {
    switch (item.kind) {
      case MenuItem::Kind::Separator: out.push_back("---"); break;
      case MenuItem::Kind::Standard:
        out.push_back("std:" + std::to_string(static_cast<int>(item.standard)) + ":" + item.text);
        break;
      case MenuItem::Kind::Normal:
        out.push_back(item.id + "|" + item.text + "|" + item.accelerator.value_or(""));
        break;
      case MenuItem::Kind::Check:
        out.push_back(item.id + "|" + item.text + (item.checked ? "|[x]" : "|[ ]"));
        break;
    }
  }
  return out;
}

// Must stay in step with the Standard case of describe, or the comparisons fail. An item without a
// text of its own ends in a colon.
std::string std_item(StandardItem item, std::string text = {}) {
  return "std:" + std::to_string(static_cast<int>(item)) + ":" + text;
}

TEST(AppMenu, HasThreeSubmenusInOrderWithoutTheMacOnlyItems) {
  // The argument is the automatic update setting, which shows up below as the [x] mark.
  MenuBar bar = build_app_menu(true);
  ASSERT_EQ(bar.submenus.size(), 3u);
  EXPECT_EQ(bar.submenus[0].title, "Vellora");
  EXPECT_EQ(describe(bar.submenus[0]), (std::vector<std::string>{
                                           std_item(StandardItem::About, "About Vellora"),
                                           "---",
                                           "check-updates|Check for Updates\u2026|",
                                           "auto-updates|Check for Updates Automatically|[x]",
                                           "---",
                                           "quit|Quit Vellora|ctrl+q",
                                       }));
  EXPECT_EQ(bar.submenus[1].title, "Edit");
  EXPECT_EQ(
      describe(bar.submenus[1]),
      (std::vector<std::string>{std_item(StandardItem::Undo), std_item(StandardItem::Redo), "---",
                                std_item(StandardItem::Cut), std_item(StandardItem::Copy),
                                std_item(StandardItem::Paste), std_item(StandardItem::SelectAll)}));
  EXPECT_EQ(bar.submenus[2].title, "Window");
  EXPECT_EQ(
      describe(bar.submenus[2]),
      (std::vector<std::string>{std_item(StandardItem::Minimize), std_item(StandardItem::Zoom),
                                std_item(StandardItem::CloseWindow)}));
}

TEST(AppMenu, CheckMarkFollowsTheSetting) {
  // Index 3 is the automatic updates item, after About, a separator and the manual check, so
  // inserting an item above it shifts this index.
  EXPECT_FALSE(build_app_menu(false).submenus[0].items[3].checked);
  EXPECT_TRUE(build_app_menu(true).submenus[0].items[3].checked);
  // The ellipsis is the single character U+2026.
  EXPECT_EQ(build_app_menu(true).submenus[0].items[2].text, "Check for Updates\xE2\x80\xA6");
}

}  // namespace
}  // namespace vellora::app
