const shell = window.__VELLORA__;
// The main page's pings to every window may arrive too; the one sent to this
// window alone is the one reported.
await shell.event.listen('ping', (e) => {
  if (e.payload.from === 'overlay') shell.invoke('report', { name: 'overlay_heard_ping', ok: true, detail: JSON.stringify(e) });
});
await shell.invoke('fire', { to: 'overlay', payload: { from: 'overlay' } });
await shell.invoke('report', { name: 'overlay_ready', ok: true, detail: location.href });
