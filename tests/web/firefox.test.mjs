// The same game in Debian's Firefox ESR, driven through WebDriver BiDi: it
// starts on the title picture, a key takes the title away, 6 and the
// keypad's 4 steer, 5 drops a bomb that sinks; and the same in another
// site's isolated page, in a frame. Skipped where Firefox ESR is not installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import puppeteer from 'puppeteer-core';
import { startServer, openPage, play, waitFor, waitForHullAt, titleDifference, site, portalPage, openFrame, playInFrame } from './browser.mjs';

const firefox = process.env.FIREFOX || '/usr/bin/firefox-esr';
const missing = fs.existsSync(firefox) ? false : `${firefox} is not installed`;
let browser, server, portal;
before(async () => {
  if (missing) return;
  server = await startServer(site);
  portal = await startServer(site, { pages: { '/portal.html': portalPage(server.url, 'cross-origin-isolated; fullscreen') } });
  browser = await puppeteer.launch({ browser: 'firefox', executablePath: firefox, headless: true, protocol: 'webDriverBiDi' });
});
after(async () => {
  await browser?.close();
  await server?.close();
  await portal?.close();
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

test('Firefox plays it in a cross-origin frame of an isolated portal page: a click gives it the keys', { skip: missing }, async () => {
  const page = await openPage(browser);
  const frame = await openFrame(page, server.url, `${portal.url}portal.html`);
  assert.equal(await frame.evaluate(() => document.body.classList.contains('playing') && crossOriginIsolated), true);
  await playInFrame(page, frame);
  assert.deepEqual(page.problems, []);
  await page.close();
});
