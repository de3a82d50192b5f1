// Checks run inside the main test page; each result goes back as "report".
const shell = window.__VELLORA__;
const report = (name, ok, detail = '') => shell.invoke('report', { name, ok, detail: String(detail) });
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function check(name, body) {
  try {
    const detail = await body();
    await report(name, true, detail ?? '');
  } catch (error) {
    await report(name, false, typeof error === 'string' ? error : `${error}`);
  }
}

const expect = (condition, detail) => {
  if (!condition) throw new Error(detail);
};

await check('echo', async () => {
  const answer = await shell.invoke('echo', { text: 'héllo', list: [1, 2.5, null] });
  expect(JSON.stringify(answer) === '{"text":"héllo","list":[1,2.5,null]}', JSON.stringify(answer));
});

await check('command_error_is_a_string', async () => {
  try {
    await shell.invoke('fail', {});
  } catch (error) {
    expect(error === 'That script no longer exists.', JSON.stringify(error));
    return;
  }
  throw new Error('resolved');
});

await check('a_throwing_command_is_answered', async () => {
  try {
    await shell.invoke('throw', {});
  } catch (error) {
    expect(error === 'Something went wrong.', JSON.stringify(error));
    return;
  }
  throw new Error('resolved');
});

await check('unknown_command', async () => {
  try {
    await shell.invoke('Echo', {});
  } catch (error) {
    expect(error === 'Command Echo not found', JSON.stringify(error));
    return;
  }
  throw new Error('resolved');
});

await check('event_received', async () => {
  const heard = [];
  const unlisten = await shell.event.listen('ping', (e) => heard.push(e));
  await shell.invoke('fire', { to: 'all', payload: { n: 1 } });
  await settle(50);
  expect(heard.length === 1, `heard ${heard.length}`);
  const e = heard[0];
  expect(e.event === 'ping' && typeof e.id === 'number' && e.payload.n === 1, JSON.stringify(e));
  await shell.invoke('fire', { to: 'overlay', payload: { n: 2 } });
  await settle(50);
  expect(heard.length === 1, 'an event for the overlay reached the main page');
  await shell.invoke('fire', { to: 'main', payload: { n: 3 } });
  await settle(50);
  expect(heard.length === 2 && heard[1].payload.n === 3, JSON.stringify(heard));
  await unlisten();
  await shell.invoke('fire', { to: 'all', payload: { n: 4 } });
  await settle(50);
  expect(heard.length === 2, 'heard after unlisten');
});

await check('refused_framework_command', async () => {
  for (const cmd of ['plugin:window|set_size', 'plugin:window|close', 'plugin:dialog|message']) {
    try {
      await shell.invoke(cmd, {});
    } catch (error) {
      expect(typeof error === 'string' && error.includes('not allowed'), JSON.stringify(error));
      continue;
    }
    throw new Error(`${cmd} resolved`);
  }
});

// A window manager maximises a little later; without one nothing changes.
const resizedOrQuiet = () =>
  new Promise((resolve) => {
    const quiet = setTimeout(resolve, 1000);
    window.addEventListener('resize', () => {
      clearTimeout(quiet);
      settle(200).then(resolve);
    }, { once: true });
  });

await check('allowed_window_action', async () => {
  let changed = resizedOrQuiet();
  const answer = await shell.window.toggleMaximize();
  expect(answer === null, JSON.stringify(answer));
  await changed;
  // Back as it was, so the window-state checks see the size they set.
  changed = resizedOrQuiet();
  await shell.window.toggleMaximize();
  await changed;
});

await check('page_log', async () => {
  await shell.log.info('hello from the page');
});

await check('csp_blocks_eval', async () => {
  try {
    // eslint-disable-next-line no-eval
    eval('1');
  } catch {
    return;
  }
  throw new Error('eval ran');
});

await check('drag_press_rules', async () => {
  const { decide } = window.__VELLORA_DRAG__;
  const press = (id, detail = 1, button = 0) => {
    const target = document.getElementById(id);
    let decision;
    const probe = (event) => {
      decision = decide(event);
      event.stopPropagation();
      event.preventDefault();
    };
    window.addEventListener('mousedown', probe, true);
    target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, composed: true, button, detail }));
    window.removeEventListener('mousedown', probe, true);
    return decision;
  };
  const cases = [
    ['region', 1, 0, 'drag'],
    ['region', 2, 0, 'maximize'],
    ['region', 3, 0, null],
    ['region', 1, 2, null],
    ['text', 1, 0, null],
    ['button', 1, 0, null],
    ['icon', 1, 0, null],
    ['inner', 1, 0, 'drag'],
    ['tab', 1, 0, null],
    ['quiet', 1, 0, 'drag'],
    ['in-label', 1, 0, null],
    ['off', 1, 0, null],
  ];
  const wrong = cases.filter(([id, detail, button, want]) => press(id, detail, button) !== want);
  expect(wrong.length === 0, JSON.stringify(wrong));
});

await check('external_link_not_followed', async () => {
  document.getElementById('external').click();
  document.getElementById('mail').click();
  await settle(300);
  expect(location.href === 'vellora://localhost/index.html', location.href);
});

await shell.invoke('main_done', {});
