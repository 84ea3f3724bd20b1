// WebKit for the browser tests: Debian's MiniBrowser (WebKitGTK) driven by
// WebKitWebDriver over plain WebDriver, on an X server of its own. Keys and
// clicks go through the Actions API, as a person's would; scripts read the
// page. Every wait has a deadline and reads again until it holds.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import { deadline, sleep } from './browser.mjs';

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

// A MiniBrowser session. `threads`: with JSC_useSharedArrayBuffer=1 in its
// environment, as Safari's cross-origin isolated pages have.
export async function startWebKit(display, { threads = true } = {}) {
  const port = await freePort();
  const env = { ...process.env, DISPLAY: display };
  if (threads) env.JSC_useSharedArrayBuffer = '1';
  else delete env.JSC_useSharedArrayBuffer;
  const driver = spawn(driverBinary, [`--port=${port}`], { env, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const response = await fetch(base + path, { method, headers: { 'Content-Type': 'application/json' },
                                                 body: body === undefined ? undefined : JSON.stringify(body) });
    const { value } = await response.json();
    if (value && value.error) throw new Error(`WebDriver ${path}: ${value.error}: ${value.message}`);
    return value;
  };
  for (const end = Date.now() + deadline; ;) {
    const ready = await call('GET', '/status').then((s) => s.ready, () => false);
    if (ready) break;
    if (Date.now() > end) throw new Error('WebKitWebDriver did not start');
    await sleep(50);
  }
  const { sessionId } = await call('POST', '/session', { capabilities: { alwaysMatch: {
    browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] } } } });
  const session = `/session/${sessionId}`;
  const run = (script, ...args) => call('POST', `${session}/execute/sync`, { script, args });
  const actions = (actions) => call('POST', `${session}/actions`, { actions });
  return {
    go: (url) => call('POST', `${session}/url`, { url }),
    run,
    // Waits until `expression` (with `arg`) is truthy in the page; returns its value.
    async waitFor(expression, arg = null, timeout = deadline) {
      for (const end = Date.now() + timeout; ;) {
        const value = await run(`const arg = arguments[0]; return (${expression});`, arg);
        if (value) return value;
        if (Date.now() > end) throw new Error(`WebKit: waited ${timeout} ms for ${expression}`);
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
      driver.kill();
    },
  };
}

// WebDriver's key values for keys that type no character.
export const Enter = '\uE007', ArrowLeft = '\uE012', ArrowRight = '\uE014';
