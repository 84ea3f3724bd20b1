// WebKit for the browser tests: Debian's MiniBrowser (WebKitGTK) driven by
// WebKitWebDriver over plain WebDriver, on an X server of its own. Keys and
// clicks go through the Actions API, as a person's would; scripts read the
// page. Every wait has a deadline and reads again until it holds.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { deadline, sleep, width, height } from './browser.mjs';

export const driverBinary = process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver';
export const miniBrowser = process.env.MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// Why WebKit cannot run here, or false.
export function webkitMissing() {
  for (const file of [driverBinary, miniBrowser, '/usr/bin/Xvfb'])
    if (!fs.existsSync(file)) return `${file} is not installed`;
  return false;
}

// An X server of its own: Xvfb picks a free display and tells it on a pipe.
export async function startXvfb() {
  const xvfb = spawn('/usr/bin/Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), deadline);
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) { clearTimeout(timer); resolve(text.trim()); }
    });
    xvfb.on('exit', (code) => { clearTimeout(timer); reject(new Error(`Xvfb ended with ${code}`)); });
  });
  return { display: `:${number}`, close: () => { xvfb.kill(); } };
}

async function freePort() {
  const server = net.createServer();
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return port;
}

// The processes of a process group that still run (a zombie is done).
function running(group) {
  return fs.readdirSync('/proc').filter((pid) => {
    if (!/^\d+$/.test(pid)) return false;
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const [state, , pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      return state !== 'Z' && Number(pgrp) === group;
    } catch {
      return false;  // gone meanwhile
    }
  });
}

// A MiniBrowser session. `threads`: with JSC_useSharedArrayBuffer=1 in its
// environment, as Safari's cross-origin isolated pages have.
export async function startWebKit(display, { threads = true } = {}) {
  const port = await freePort();
  const env = { ...process.env, DISPLAY: display };
  if (threads) env.JSC_useSharedArrayBuffer = '1';
  else delete env.JSC_useSharedArrayBuffer;
  // What the driver and the browser it starts say, kept to tell along
  // with a failure.
  const logFile = path.join(os.tmpdir(), `kelvaro-webkit-${process.pid}-${port}.log`);
  const out = fs.openSync(logFile, 'w');
  // A process group of its own: the driver, the browser and the browser's
  // own processes all end with the session, none left to the next one.
  const driver = spawn(driverBinary, [`--port=${port}`], { env, stdio: ['ignore', out, out], detached: true });
  fs.closeSync(out);
  const said = () => {
    const text = fs.readFileSync(logFile, 'utf8').trim();
    return text ? `\nWebKitWebDriver and MiniBrowser said:\n${text.split('\n').slice(-30).join('\n')}` : '';
  };
  const stop = async () => {
    for (const [signal, wait] of [['SIGTERM', 5000], ['SIGKILL', 5000]]) {
      try {
        process.kill(-driver.pid, signal);
      } catch {
        break;  // none left
      }
      for (const until = Date.now() + wait; running(driver.pid).length && Date.now() < until;) await sleep(50);
      if (!running(driver.pid).length) break;
    }
    fs.rmSync(logFile, { force: true });
  };
  const base = `http://127.0.0.1:${port}`;
  // Each command answers within the deadline: the driver's own timeouts for
  // a page load and a script are the deadline too, and tell which it was.
  const call = async (method, path, body) => {
    const response = await fetch(base + path, { method, headers: { 'Content-Type': 'application/json' },
                                                 body: body === undefined ? undefined : JSON.stringify(body),
                                                 signal: AbortSignal.timeout(deadline + 5000) })
      .catch((e) => { throw new Error(`WebDriver ${method} ${path}: ${e.message}${said()}`); });
    const { value } = await response.json();
    if (value && value.error) throw new Error(`WebDriver ${path}: ${value.error}: ${value.message}${said()}`);
    return value;
  };
  let session;
  try {
    for (const end = Date.now() + deadline; ;) {
      const ready = await call('GET', '/status').then((s) => s.ready, () => false);
      if (ready) break;
      if (Date.now() > end) throw new Error(`WebKitWebDriver did not start${said()}`);
      await sleep(50);
    }
    const { sessionId } = await call('POST', '/session', { capabilities: { alwaysMatch: {
      browserName: 'MiniBrowser', timeouts: { pageLoad: deadline, script: deadline },
      'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] } } } });
    session = `/session/${sessionId}`;
  } catch (e) {
    await stop();
    throw e;
  }
  const run = (script, ...args) => call('POST', `${session}/execute/sync`, { script, args });
  const actions = (actions) => call('POST', `${session}/actions`, { actions });
  return {
    go: (url) => call('POST', `${session}/url`, { url }),
    // Scripts and keys go to the page's frame number `index` from here on
    // (null: the page itself again).
    frame: (index) => call('POST', `${session}/frame`, { id: index }),
    run,
    // Waits until `expression` (with `arg`) is truthy in the page; returns its value.
    async waitFor(expression, arg = null, timeout = deadline) {
      for (const end = Date.now() + timeout; ;) {
        const value = await run(`const arg = arguments[0]; return (${expression});`, arg);
        if (value) return value;
        if (Date.now() > end) throw new Error(`WebKit: waited ${timeout} ms for ${expression} (arg ${JSON.stringify(arg)})${said()}`);
        await sleep(30);
      }
    },
    // Presses and lets go of each key in turn (WebDriver's key values).
    keys: (...values) => actions([{ type: 'key', id: 'keyboard',
      actions: values.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) }]),
    click: (x, y) => actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y) },
      { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }]),
    async close() {
      await call('DELETE', session).catch(() => {});
      await stop();
    },
  };
}

// WebDriver's key values for keys that type no character.
export const Enter = '\uE007', ArrowLeft = '\uE012', ArrowRight = '\uE014';

// WebDriver's keys for the shared steps' names (browser.mjs).
const webkitKeys = { x: 'x', 4: '4', 5: '5', 6: '6', Enter, Escape: '\uE00C' };

// The point of the page over the centre of a scene pixel, where the game
// shows the scene on the canvas.
export const scenePoint = (webkit, sceneX, sceneY) => webkit.run(`const r = document.getElementById('game').getBoundingClientRect(), p = looks.picture();
  const x = p.left + (arguments[0] + 0.5) * (p.right - p.left) / ${width}, y = p.top + (arguments[1] + 0.5) * (p.bottom - p.top) / ${height};
  return { x: r.left + x * r.width / p.width, y: r.top + y * r.height / p.height };`, sceneX, sceneY);

// The game in a WebKit session, for the shared steps: on the page, or in
// its frame whose box on the page is `frameBox` (the session's scripts
// going to that frame already).
export function webkitPlayer(webkit, frameBox = null) {
  return {
    waitFor: (expression, arg, timeout) => webkit.waitFor(expression, arg, timeout),
    value: (expression) => webkit.run(`return (${expression});`),
    press: (name) => webkit.keys(webkitKeys[name]),
    async click(sceneX, sceneY) {
      const at = await scenePoint(webkit, sceneX, sceneY);
      await webkit.click(at.x + (frameBox?.left ?? 0), at.y + (frameBox?.top ?? 0));
    },
  };
}
