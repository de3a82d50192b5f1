// The page side of the command channel: invoke(cmd, args) sends one message
// through the WebKit message handler and resolves with the command's JSON
// result or rejects with its error (a string for every application error).
// Events arrive through dispatch(), called by the back end.
(() => {
  if (window.__VELLORA_INTERNALS__ || !window.webkit || !window.webkit.messageHandlers.vellora) return;
  const channel = window.webkit.messageHandlers.vellora;
  const listeners = new Map();
  let nextListener = 1;

  function invoke(cmd, args = {}) {
    return channel.postMessage(JSON.stringify({ cmd, args })).then((reply) => {
      const value = JSON.parse(reply.slice(1));
      if (reply.charCodeAt(0) === 49) return value;
      throw value;
    });
  }

  function dispatch(event, ids, payload) {
    for (const id of ids) {
      const handler = listeners.get(id);
      if (handler) handler({ event, id, payload });
    }
  }

  function addListener(handler) {
    const id = nextListener++;
    listeners.set(id, handler);
    return id;
  }

  Object.defineProperty(window, '__VELLORA_INTERNALS__', {
    value: Object.freeze({
      invoke,
      dispatch,
      addListener,
      removeListener: (id) => listeners.delete(id),
    }),
  });
})();
