// Word count and reading time of a script body, as the editor and the list show them.

const WORDS_PER_MINUTE = 150;

// The Unicode White_Space set (all in the Basic Multilingual Plane), the same set the
// back end splits words at. JavaScript's \s differs from it: it leaves out U+0085 and
// takes in U+FEFF.
function isWhiteSpace(code: number): boolean {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0x85) return false;
  return (
    code === 0x85 ||
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000
  );
}

// Number of pieces left when the text is split at every run of white space. A loop
// over code units rather than a split: it runs on every keystroke over the whole body.
export function wordCount(text: string): number {
  let count = 0;
  let inWord = false;
  for (let i = 0; i < text.length; i++) {
    const space = isWhiteSpace(text.charCodeAt(i));
    if (!space && !inWord) count++;
    inWord = !space;
  }
  return count;
}

// "about 2 min": whole minutes at 150 words a minute, halves rounded up, at least one.
export function readingTime(words: number): string {
  const minutes = Math.max(1, Math.round(words / WORDS_PER_MINUTE));
  return `about ${minutes} min`;
}

// "Empty", or "12 words · about 1 min" (the plural for every count, one included).
export function wordCountLabel(words: number): string {
  if (words === 0) return "Empty";
  return `${words} words · ${readingTime(words)}`;
}
