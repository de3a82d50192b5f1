// Text fields keep the system's context menu (cut, copy, paste, spelling);
// everywhere else a right click shows none.
const EDITABLE = 'input, textarea, [contenteditable=""], [contenteditable="true"]';

export function allowsContextMenu(target: EventTarget | null): boolean {
  const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return element?.closest(EDITABLE) != null;
}

// Installed once per page; gives the function that removes it.
export function suppressContextMenu(target: Window = window): () => void {
  const listener = (event: Event) => {
    if (!allowsContextMenu(event.target)) event.preventDefault();
  };
  target.addEventListener("contextmenu", listener, true);
  return () => target.removeEventListener("contextmenu", listener, true);
}
