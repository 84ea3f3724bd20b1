// The game on a page that cannot be cross-origin isolated (plain http://
// under a host name: not secure, so no service worker, and no isolation
// headers): it plays all on the page's own thread, its workers taking
// turns with the page's loop, and fetches that build's files alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, startServer, openPage, play, waitFor, waitForHullAt, sceneToPage, site, deadline } from './browser.mjs';

let browser, server, url;
before(async () => {
  server = await startServer(site, { isolation: false });
  browser = await launch(['--host-resolver-rules=MAP kelvaro.test 127.0.0.1']);
  url = server.url.replace('127.0.0.1', 'kelvaro.test');
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const lane = 'looks.find(385, [192, 192, 192], 900) >= 0 && looks.find(385, [192, 192, 192], 900)';
const silver = 'looks.find(385, [192, 192, 192])';

test('without isolation the build without threads plays: title, keys, a bomb, help, a submarine crossing', async () => {
  const page = await openPage(browser);
  const fetched = [];
  page.on('request', (r) => fetched.push(new URL(r.url()).pathname.slice(1)));
  await play(page, url);
  assert.deepEqual(await page.evaluate(() => [crossOriginIsolated, isSecureContext, typeof SharedArrayBuffer]),
                   [false, false, 'undefined']);
  // The title picture, then a key takes it away.
  await waitFor(page, 'looks.pixel(30, 200).reduce((a, b) => a + b) < 200 && looks.pixel(30, 600).reduce((a, b) => a + b) < 200');
  await page.keyboard.press('KeyX');
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
  // 6 steers by 10, 4 back.
  await page.keyboard.press('Digit6');
  await waitForHullAt(page, ship + 10);
  await page.keyboard.press('Digit4');
  await waitForHullAt(page, ship);
  // 5 drops a bomb, which sinks.
  await page.keyboard.press('Digit5');
  const dropped = await waitFor(page, 'looks.blackBelow(arg) > 0 && looks.blackBelow(arg)', ship + 65);
  await waitFor(page, 'looks.blackBelow(arg.x) >= arg.from + 12', { x: ship + 65, from: dropped });
  // The help's two boxes, each closed by a key.
  const help = await sceneToPage(page, 264 + 36, 48 + 16);
  const box = (text) => page.waitForFunction((text) => document.querySelector('dialog[open] p')?.textContent === text,
                                             { timeout: deadline, polling: 'raf' }, text);
  await page.mouse.click(help.x, help.y);
  await box('Use Keys 4 and 6 to Move');
  await page.keyboard.press('Enter');
  await box('Use Key 5 to Drop a Bomb');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('dialog'), { timeout: deadline });
  await page.keyboard.press('Digit6');
  await waitForHullAt(page, ship + 10);
  // The first submarine comes in and crosses, 6 px a step, past the left edge.
  const cameAt = await waitFor(page, lane, null, deadline + 6000);
  const later = await waitFor(page, `${silver} >= 0 && ${silver} < arg - 60 && ${silver}`, cameAt);
  assert.equal((cameAt - later) % 6, 0, `from ${cameAt} to ${later}`);
  await waitFor(page, `${silver} < 0`);
  // Only this build's files came: no threads' worker, no threaded code.
  const game = fetched.filter((name) => name.startsWith('kelvaro'));
  assert.deepEqual([...new Set(game)].sort(), ['kelvaro-one-thread.js', 'kelvaro-one-thread.wasm']);
  assert.deepEqual(page.problems, []);
  await page.close();
});
