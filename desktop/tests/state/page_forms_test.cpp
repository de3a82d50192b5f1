/*
 * Checks the exact JSON text made from a script and from a list of scripts, and the event that
 * announces a change. The list test compares against the single-script form, so the escaping and
 * member order fixed by the first test carry over. FakeEventSink keeps events in sending order,
 * and an empty label there means every window.
 */
#include "state/page_forms.h"

#include <gtest/gtest.h>

#include "fake_event_sink.h"
#include "state/change_notice.h"
#include "state/script_library.h"
#include "temp_folder.h"

namespace vellora {
namespace {

using testing::FakeEventSink;
using testing::SentEvent;

TEST(PageFormsTest, ScriptIsACompactObjectInMemberOrder) {
  // The body holds four words, as \x02 is not white space, yet word_count 3 comes out as 3: the
  // derived members are copied, not computed again.
  const Script script{"ab", "Say \"hi\"", "tab\there \u00E9\u00E8 \x02", -3, "Say \"hi\"", 3};
  EXPECT_EQ(serialize_script(script),
            "{\"id\":\"ab\",\"title\":\"Say \\\"hi\\\"\",\"body\":\"tab\\there \u00E9\u00E8 "
            "\\u0002\",\"updated_ms\":-3,\"display_title\":\"Say \\\"hi\\\"\",\"word_count\":3}");
}

TEST(PageFormsTest, EmptyScriptHasEmptyDisplayTitleAndNoWords) {
  testing::LibraryFixture library;
  auto created = new_script(library.paths());
  ASSERT_TRUE(created);
  EXPECT_EQ(serialize_script(*created),
            "{\"id\":\"" + created->id + "\",\"title\":\"\",\"body\":\"\",\"updated_ms\":" +
                std::to_string(created->updated_ms) + ",\"display_title\":\"\",\"word_count\":0}");
}

TEST(PageFormsTest, ListIsAnArrayOfScripts) {
  EXPECT_EQ(serialize_script_list({}), "[]");
  const Script a{"a", "", "", 2, "", 0};
  const Script b{"b", "B", "x y", 1, "B", 2};
  EXPECT_EQ(serialize_script_list({a, b}),
            "[" + serialize_script(a) + "," + serialize_script(b) + "]");
}

TEST(ChangeNoticeTest, OneEventToEveryWindowWithTheAreaInAnArray) {
  FakeEventSink sink;
  emit_changed(sink, "scripts");
  emit_changed(sink, "appearance");
  emit_changed(sink, "update");
  EXPECT_EQ(sink.sent, (std::vector<SentEvent>{{"", "changed", "[\"scripts\"]"},
                                               {"", "changed", "[\"appearance\"]"},
                                               {"", "changed", "[\"update\"]"}}));
  EXPECT_EQ(changed_payload("a\"b"), "[\"a\\\"b\"]");
}

}  // namespace
}  // namespace vellora
