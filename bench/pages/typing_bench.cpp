// Typing into a 50,000-word script in the real main window: 200 keystrokes at
// the end of the body, each inserted as the user's typing is (an editing
// command, so the text area's own work is real). Prints, in milliseconds:
//   page:  the page's share of a keystroke, from the input event to the end of
//          the work it queued (the editor's change, word count, render, commit);
//   total: the whole keystroke including the web view's own editing and layout;
//   plain: the same keystroke in a bare text area holding the same text.
// Needs a display: xvfb-run build/<preset>/bin/bench_main_typing
#include <cstdio>
#include <string>

#include "app_driver.h"

namespace {

using vellora::pages_test::AppDriver;
using vellora::pages_test::PageValue;

constexpr const char* kAddLongScript = R"(
  const vocabulary = ['the', 'quick', 'brown', 'fox', 'jumps', 'over', 'a', 'lazy', 'dog,', 'and\n'];
  const body = Array.from({length: 50000}, (_, i) => vocabulary[i % vocabulary.length]).join(' ');
  const v = window.__VELLORA__;
  const created = await v.invoke('create_script', {});
  await v.invoke('save_script', {id: created.id, title: 'Long', body});
  return body.length;
)";

// Types into `area` (the editor's text area, or a bare copy) and gives the
// medians and 90th percentiles.
constexpr const char* kType = R"(
  const editor = document.querySelector('textarea');
  let area = editor;
  if (PLAIN) {
    area = document.createElement('textarea');
    area.className = editor.className;
    area.value = editor.value;
    editor.parentElement.appendChild(area);
    editor.style.display = 'none';
  }
  area.focus();
  area.setSelectionRange(area.value.length, area.value.length);
  const total = [];
  const page = [];
  let start = 0;
  const begin = () => { start = performance.now(); };
  // Runs after the editor's handlers and the work they queued.
  const end = () => queueMicrotask(() => queueMicrotask(() => page.push(performance.now() - start)));
  window.addEventListener('input', begin, true);
  window.addEventListener('input', end);
  for (let i = 0; i < 200; i++) {
    await new Promise(requestAnimationFrame);
    const t0 = performance.now();
    document.execCommand('insertText', false, i % 2 ? ' ' : 'x');
    void area.scrollHeight;
    void document.body.getBoundingClientRect();
    await Promise.resolve();
    total.push(performance.now() - t0);
  }
  window.removeEventListener('input', begin, true);
  window.removeEventListener('input', end);
  if (PLAIN) {
    area.remove();
    editor.style.display = '';
  }
  const at = (list, q) => list.sort((a, b) => a - b)[Math.floor(q * (list.length - 1))];
  const label = editor.previousElementSibling.textContent;
  return {page: [at(page, 0.5), at(page, 0.9)], total: [at(total, 0.5), at(total, 0.9)], label};
)";

std::string with_plain(bool plain) {
  std::string script = kType;
  for (size_t at; (at = script.find("PLAIN")) != std::string::npos;)
    script.replace(at, 5, plain ? "true" : "false");
  return script;
}

}  // namespace

int main() {
  AppDriver app;
  if (!app.started()) {
    std::fprintf(stderr, "the application did not start: %s\n", app.failure().c_str());
    return 1;
  }
  const PageValue added = app.eval(kAddLongScript);
  if (!added.ok || !app.wait_for("document.querySelector('textarea')?.value.length > 200000")) {
    std::fprintf(stderr, "no long script: %s\n", added.text().c_str());
    return 1;
  }
  for (int run = 1; run <= 3; ++run) {
    const PageValue typed = app.eval(with_plain(false), std::chrono::seconds(120));
    const PageValue plain = app.eval(with_plain(true), std::chrono::seconds(120));
    std::printf("run %d: editor %s\n       plain text area %s\n", run, typed.text().c_str(),
                plain.text().c_str());
  }
  return 0;
}
