// The same game in Debian's Firefox ESR, driven through WebDriver BiDi: it
// starts on the title picture, a key takes the title away, 6 and the
// keypad's 4 steer, 5 drops a bomb that sinks; and the same in another
// site's isolated page, in a frame; the WebAssembly sent with another type
// plays; a new version plays at the next visit, half an upload plays the
// version kept at the last, and a page without its script or with a
// download that never ends says so. Skipped where Firefox ESR is not
// installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import puppeteer from 'puppeteer-core';
import { startServer, openPage, play, waitFor, waitForHullAt, titleDifference, site, deadline, portalPage, openFrame, playInFrame } from './browser.mjs';
import { newVersionPlays, halfUploadPlaysOld } from './versions.mjs';

const firefox = process.env.FIREFOX || '/usr/bin/firefox-esr';
const missing = fs.existsSync(firefox) ? false : `${firefox} is not installed`;
let browser, server, octetServer, noPageScript, stalledWasm, portal;
before(async () => {
  if (missing) return;
  server = await startServer(site);
  octetServer = await startServer(site, { types: { '.wasm': 'application/octet-stream' } });
  noPageScript = await startServer(site, { missing: ['/page.js'] });
  stalledWasm = await startServer(site, { stalled: ['/kelvaro.wasm'] });
  portal = await startServer(site, { pages: { '/portal.html': portalPage(server.url, 'cross-origin-isolated; fullscreen') } });
  browser = await puppeteer.launch({ browser: 'firefox', executablePath: firefox, headless: true, protocol: 'webDriverBiDi' });
});
after(async () => {
  await browser?.close();
  await server?.close();
  for (const host of [octetServer, noPageScript, stalledWasm, portal]) await host?.close();
});

test('Firefox plays it: the title goes, the keys steer, a bomb sinks', { skip: missing }, async () => {
  const page = await openPage(browser);
  await play(page, server.url);
  assert.equal(await page.evaluate(() => crossOriginIsolated), true);
  // The title picture, every pixel the JPEG's as Firefox decodes it.
  assert.equal(await titleDifference(page), 0);
  await page.keyboard.press('KeyX');
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
  await page.keyboard.press('Digit6');
  await waitForHullAt(page, ship + 10);
  await page.keyboard.press('Numpad4');
  await waitForHullAt(page, ship);
  await page.keyboard.press('Digit5');
  const first = await waitFor(page, 'looks.blackBelow(arg) > 0 && looks.blackBelow(arg)', ship + 65);
  await waitFor(page, 'looks.blackBelow(arg.x) >= arg.first + 6', { x: ship + 65, first });
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('Firefox plays the WebAssembly a host sends as application/octet-stream', { skip: missing }, async () => {
  const page = await openPage(browser);
  await play(page, octetServer.url);
  await page.keyboard.press('KeyX');
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
  await page.keyboard.press('Digit6');
  await waitForHullAt(page, ship + 10);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('Firefox plays a new version at the next visit on a host that sends only Last-Modified, then offline', { skip: missing }, async () => {
  await newVersionPlays(browser, { lastModifiedOnly: true });
});

test('Firefox plays the version kept at the last visit when half an upload lacks the WebAssembly', { skip: missing }, async () => {
  await halfUploadPlaysOld(browser);
});

test('Firefox: page.js missing, and a WebAssembly whose download never ends, each end in a sentence', { skip: missing }, async () => {
  const cases = [
    { host: noPageScript, says: /^The page's script, page\.js, could not be loaded from this host/ },
    // A wait shorter than the page's own, within the test's deadline.
    { host: stalledWasm, waits: { total: 2000, afterFiles: 2 * deadline }, says: /^Kelvaro waited 2 seconds for kelvaro\.wasm from this host/ },
  ];
  for (const c of cases) {
    const page = await openPage(browser);
    if (c.waits) await page.evaluateOnNewDocument((waits) => { window.KelvaroWaits = waits; }, c.waits);
    await page.goto(c.host.url);
    await page.waitForSelector('#message:not([hidden])', { timeout: deadline });
    assert.match(await page.$eval('#message', (m) => m.textContent), c.says);
    await page.close();
  }
});

test('Firefox plays it in a cross-origin frame of an isolated portal page: a click gives it the keys', { skip: missing }, async () => {
  const page = await openPage(browser);
  const frame = await openFrame(page, server.url, `${portal.url}portal.html`);
  assert.equal(await frame.evaluate(() => document.body.classList.contains('playing') && crossOriginIsolated), true);
  await playInFrame(page, frame);
  assert.deepEqual(page.problems, []);
  await page.close();
});
