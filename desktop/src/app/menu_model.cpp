/*
 * Assembles the menu bar as plain values, with no call into the windowing toolkit. Four small
 * helpers each fill in only the fields their kind of item uses and leave the rest at their
 * defaults, and build_app_menu lists their results in display order. Only the items made by normal
 * and check carry an id, so those are the ones the menu event handler can tell apart.
 */
#include "app/menu_model.h"

namespace vellora::app {
namespace {

MenuItem normal(std::string id, std::string text, std::optional<std::string> accelerator = {}) {
  MenuItem item;
  item.kind = MenuItem::Kind::Normal;
  item.id = std::move(id);
  item.text = std::move(text);
  item.accelerator = std::move(accelerator);
  return item;
}

MenuItem check(std::string id, std::string text, bool checked) {
  MenuItem item;
  item.kind = MenuItem::Kind::Check;
  item.id = std::move(id);
  item.text = std::move(text);
  item.checked = checked;
  return item;
}

// An empty text leaves the platform's own label in place; About is the one item here that passes a
// text.
MenuItem standard(StandardItem which, std::string text = {}) {
  MenuItem item;
  item.kind = MenuItem::Kind::Standard;
  item.standard = which;
  item.text = std::move(text);
  return item;
}

MenuItem separator() {
  MenuItem item;
  item.kind = MenuItem::Kind::Separator;
  return item;
}

}  // namespace

// Nothing is kept between calls: the mark is copied into the item, so a later change of the
// setting does not alter a bar already built.
MenuBar build_app_menu(bool auto_updates_checked) {
  MenuBar bar;
  bar.submenus.push_back(
      {"Vellora",
       {
           standard(StandardItem::About, "About Vellora"),
           separator(),
           normal(kMenuCheckUpdates, "Check for Updates\u2026"),
           check(kMenuAutoUpdates, "Check for Updates Automatically", auto_updates_checked),
           separator(),
           normal(kMenuQuit, "Quit Vellora", "ctrl+q"),
       }});
  bar.submenus.push_back({"Edit",
                          {
                              standard(StandardItem::Undo),
                              standard(StandardItem::Redo),
                              separator(),
                              standard(StandardItem::Cut),
                              standard(StandardItem::Copy),
                              standard(StandardItem::Paste),
                              standard(StandardItem::SelectAll),
                          }});
  bar.submenus.push_back({"Window",
                          {
                              standard(StandardItem::Minimize),
                              standard(StandardItem::Zoom),
                              standard(StandardItem::CloseWindow),
                          }});
  return bar;
}

}  // namespace vellora::app
