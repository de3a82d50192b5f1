// Typing into a 50,000-word body: one keystroke is a change event, the word count over
// the whole body and the editor's render (in jsdom; the real page adds layout).
import { fireEvent, render } from "@testing-library/react";
import { bench, describe } from "vitest";
import { installFakeVellora } from "../test/fakeVellora";
import { Editor } from "./Editor";
import { wordCount } from "./readingTime";

const WORDS = 50_000;
const vocabulary = ["the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog,", "and\n"];
const body = Array.from({ length: WORDS }, (_, i) => vocabulary[i % vocabulary.length]).join(" ");

describe(`typing in a ${WORDS}-word body`, () => {
  bench("word count alone", () => {
    wordCount(body);
  });

  let textarea: HTMLTextAreaElement | null = null;
  let typed = body;
  bench(
    "keystroke: change, word count and render",
    () => {
      typed = typed.length % 2 ? typed + "x" : typed + " ";
      fireEvent.change(textarea as HTMLTextAreaElement, { target: { value: typed } });
    },
    {
      setup() {
        installFakeVellora();
        const script = { id: "b1", title: "Long", body, updated_ms: 0, display_title: "Long", word_count: WORDS };
        const view = render(<Editor script={script} onStart={() => {}} onDeleted={() => {}} />);
        textarea = view.container.querySelector("textarea");
        typed = body;
      },
    },
  );
});
