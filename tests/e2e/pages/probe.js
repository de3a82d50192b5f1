// Records the events this page receives, for the end-to-end tests to read.
window.probe = { received: [] };
window.probe.ready = (async () => {
  for (const name of ['changed', 'float']) {
    await window.__VELLORA__.event.listen(name, (e) => {
      window.probe.received.push({ event: name, payload: e.payload });
    });
  }
  return true;
})();
