// The page foundation in the real application: the colour scheme and fonts
// as served, the context menu only in text fields, and window dragging only
// from a drag region's own background.
#include <gtest/gtest.h>

#include <string>

#include "app_driver.h"

namespace vellora::pages_test {
namespace {

TEST(PageFoundation, ColourSchemeFollowsTheSystemAndTheFontsLoad) {
  struct Case {
    bool dark;
    const char* paper;  // body background
    const char* ink;    // body text
  };
  for (const Case& c : {Case{false, "rgb(245, 240, 230)", "rgb(28, 26, 22)"},
                        Case{true, "rgb(26, 24, 20)", "rgb(240, 234, 220)"}}) {
    SCOPED_TRACE(c.dark ? "dark" : "light");
    AppDriver app({.dark = c.dark});
    ASSERT_TRUE(app.started()) << app.failure();
    const PageValue looks = app.eval(R"(
      const style = getComputedStyle(document.body);
      return [matchMedia('(prefers-color-scheme: dark)').matches, style.backgroundColor, style.color];
    )");
    EXPECT_EQ(looks.text(), std::string("[") + (c.dark ? "true" : "false") + ",\"" + c.paper +
                                "\",\"" + c.ink + "\"]");
    // Both families come from the embedded files, under the page's policy.
    const PageValue fonts = app.eval(R"(
      const faces = await Promise.all([
        document.fonts.load('500 16px "Inter Variable"', 'Aa'),
        document.fonts.load('700 16px "Source Serif 4 Variable"', 'Aa'),
      ]);
      return faces.map((loaded) => loaded.filter((f) => f.status === 'loaded').length);
    )");
    EXPECT_EQ(fonts.text(), "[1,1]");
    EXPECT_TRUE(app.screenshot("start")) << app.failure();
  }
}

// Records, for each context-menu event, whether the page cancelled it
// (a bubbling listener runs after the page's capturing one).
constexpr const char* kRecordContextMenus = R"(
  window.contextMenus = [];
  document.addEventListener('contextmenu', (e) => {
    window.contextMenus.push((e.target.closest('[data-probe]') || e.target).dataset.probe + ':' +
                             (e.defaultPrevented ? 'none' : 'native'));
  });
)";

TEST(PageFoundation, RightClickShowsTheSystemMenuOnlyInTextFields) {
  AppDriver app;
  ASSERT_TRUE(app.started()) << app.failure();
  ASSERT_TRUE(app.click("button[aria-label='Write a new script']"));
  ASSERT_TRUE(
      app.wait_for("document.querySelector('textarea') && document.querySelector('input')"));
  ASSERT_TRUE(app.eval(R"(
    document.querySelector('aside').dataset.probe = 'sidebar';
    document.querySelector('textarea').dataset.probe = 'body';
    document.querySelector('input[type="text"]').dataset.probe = 'title';
  )" + std::string(kRecordContextMenus))
                  .ok);
  // The text fields last: their native menu takes the pointer while open.
  for (const char* probe : {"sidebar", "title", "body"}) {
    auto point = app.centre_of(std::string("[data-probe='") + probe + "']");
    ASSERT_TRUE(point) << probe;
    ASSERT_TRUE(app.press_at(*point, 2)) << probe;
  }
  ASSERT_TRUE(app.wait_for("window.contextMenus.length === 3"));
  EXPECT_EQ(app.eval("return window.contextMenus;").text(),
            R"(["sidebar:none","title:native","body:native"])");
}

TEST(PageFoundation, APressDragsTheWindowOnlyOnADragRegionsOwnBackground) {
  AppDriver app;
  ASSERT_TRUE(app.started()) << app.failure();
  // The sidebar's header: a drag region holding buttons.
  ASSERT_TRUE(app.wait_for("document.querySelector('[data-vellora-drag-region] button')"));
  const PageValue points = app.eval(R"(
    const region = [...document.querySelectorAll('[data-vellora-drag-region]')]
        .find((el) => el.querySelector('button'));
    const r = region.getBoundingClientRect();
    let background = null;
    for (let x = r.left + 2; x < r.right && !background; x += 4) {
      for (let y = r.top + 2; y < r.bottom && !background; y += 4) {
        if (document.elementFromPoint(x, y) === region) background = [x, y];
      }
    }
    const button = region.querySelector('button').getBoundingClientRect();
    const icon = region.querySelector('button svg').getBoundingClientRect();
    window.decisions = [];
    // The shell's window script decides on the same event, after this.
    window.addEventListener('mousedown', (e) => {
      window.decisions.push(String(window.__VELLORA_DRAG__.decide(e)));
    }, true);
    return [background, [button.left + 2, button.top + button.height / 2],
            [icon.left + icon.width / 2, icon.top + icon.height / 2]];
  )");
  ASSERT_TRUE(points.ok) << points.error;
  const auto& xy = points.value.as_array();
  ASSERT_EQ(xy.size(), 3u);
  ASSERT_TRUE(xy[0].is_array()) << "no bare background in the region";
  auto at = [&](size_t i) {
    return ViewportPoint{xy[i].as_array()[0].as_number().to_double(),
                         xy[i].as_array()[1].as_number().to_double()};
  };
  // Button and its icon first: a press on the background starts a move.
  ASSERT_TRUE(app.press_at(at(1)));
  ASSERT_TRUE(app.press_at(at(2)));
  ASSERT_TRUE(app.press_at(at(0)));
  ASSERT_TRUE(app.wait_for("window.decisions.length === 3"));
  EXPECT_EQ(app.eval("return window.decisions;").text(), R"(["null","null","drag"])");
}

}  // namespace
}  // namespace vellora::pages_test
