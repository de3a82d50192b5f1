// The page interface over the command channel: commands, events, the
// file-open dialog, window actions and page log records.
(() => {
  const internals = window.__VELLORA_INTERNALS__;
  if (!internals || window.__VELLORA__) return;
  const { invoke } = internals;

  // Resolves with a function that ends the subscription.
  async function listen(event, handler) {
    const id = internals.addListener(handler);
    try {
      await invoke('plugin:event|listen', { event, handler: id });
    } catch (error) {
      internals.removeListener(id);
      throw error;
    }
    return () => {
      internals.removeListener(id);
      return invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
    };
  }

  // "fn@file:line:column" of the page code that called a log function:
  // frames are callerLocation, record, the log function, its caller.
  function callerLocation() {
    const lines = (new Error().stack || '').split('\n');
    return (lines[3] || '').trim();
  }

  function record(level, message) {
    return invoke('plugin:log|log', { level, message: String(message), location: callerLocation() });
  }

  Object.defineProperty(window, '__VELLORA__', {
    value: Object.freeze({
      invoke,
      event: Object.freeze({ listen }),
      dialog: Object.freeze({
        // {multiple, filters: [{name, extensions}]} -> path, paths or null
        open: (options = {}) => invoke('plugin:dialog|open', options),
      }),
      window: Object.freeze({
        startDragging: () => invoke('plugin:window|start_dragging'),
        // "North", "NorthEast", "East", "SouthEast", "South", "SouthWest", "West", "NorthWest"
        startResizeDragging: (direction) => invoke('plugin:window|start_resize_dragging', { value: direction }),
        toggleMaximize: () => invoke('plugin:window|toggle_maximize'),
      }),
      log: Object.freeze({
        log: (level, message) => record(level, message),
        trace: (message) => record(1, message),
        debug: (message) => record(2, message),
        info: (message) => record(3, message),
        warn: (message) => record(4, message),
        error: (message) => record(5, message),
      }),
    }),
  });
})();
