// Drag regions: a left press on an element marked data-vellora-drag-region
// (itself, not a child) starts a native window drag; a double press toggles
// maximise. A press whose path crosses an unmarked clickable element never
// drags.
(() => {
  const internals = window.__VELLORA_INTERNALS__;
  if (!internals || window.__VELLORA_DRAG__) return;
  const ATTRIBUTE = 'data-vellora-drag-region';
  const TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
  const ROLES = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']);

  const marked = (el) => {
    const value = el.getAttribute(ATTRIBUTE);
    return value === 'true' || value === '';
  };
  const clickable = (el) => {
    if (TAGS.has(el.tagName) || el.isContentEditable) return true;
    const tabIndex = el.getAttribute('tabindex');
    if (tabIndex !== null && tabIndex.trim() !== '-1') return true;
    const role = el.getAttribute('role');
    return role !== null && ROLES.has(role.trim().toLowerCase());
  };

  // What a press does: 'drag', 'maximize' or nothing.
  function decide(event) {
    if (event.button !== 0) return null;
    const target = event.target;
    if (!(target instanceof Element) || !marked(target)) return null;
    for (const el of event.composedPath()) {
      if (el instanceof Element && clickable(el) && !marked(el)) return null;
    }
    if (event.detail === 1) return 'drag';
    if (event.detail === 2) return 'maximize';
    return null;
  }

  Object.defineProperty(window, '__VELLORA_DRAG__', { value: Object.freeze({ decide }) });

  document.addEventListener(
    'mousedown',
    (event) => {
      const action = decide(event);
      if (action === 'drag') internals.invoke('plugin:window|start_dragging').catch(() => {});
      if (action === 'maximize') internals.invoke('plugin:window|toggle_maximize').catch(() => {});
    },
    true,
  );
})();
