const shell = window.__VELLORA__;
await shell.event.listen('ping', (e) =>
  shell.invoke('report', { name: 'overlay_heard_ping', ok: e.payload.from === 'overlay', detail: JSON.stringify(e) }),
);
await shell.invoke('fire', { to: 'overlay', payload: { from: 'overlay' } });
await shell.invoke('report', { name: 'overlay_ready', ok: true, detail: location.href });
