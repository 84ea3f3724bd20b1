// A gamepad in the browser: a pad of the standard mapping, faked before
// the page loads (the Gamepad API has no way to make one), plugged in with
// the event a browser sends. Its d-pad and stick steer, its south button
// drops a bomb, Start asks for help and the boxes close on the south button
// and Start; the page reads the pads only while one is connected, and
// sees one however it comes. In Chromium, and in Firefox ESR where it is
// installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import puppeteer from 'puppeteer-core';
import { launch, startServer, openPage, play, waitFor, waitForHullAt, stoodStill, deadline, site } from './browser.mjs';

// Installed in the page before it loads: one pad, unplugged, of the
// mapping given, and a count of the page's reads of the pads.
function installFakePad(mapping = 'standard') {
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
  const pad = { id: 'Kelvaro test pad', index: 0, connected: false, mapping, timestamp: 0,
                axes: [0, 0, 0, 0], buttons };
  const tell = (type) => {
    const e = new Event(type);
    e.gamepad = pad;
    window.dispatchEvent(e);
  };
  window.fakePad = {
    reads: 0,
    frames: 0,
    plug() { pad.connected = true; tell('gamepadconnected'); },
    // Seen by the browser, but not yet told to the page.
    plugSilently() { pad.connected = true; },
    unplug() { pad.connected = false; tell('gamepaddisconnected'); },
    press(i, down = true) { buttons[i].pressed = down; buttons[i].value = down ? 1 : 0; pad.timestamp++; },
    stick(x) { pad.axes[0] = x; pad.timestamp++; },
  };
  Object.defineProperty(navigator, 'getGamepads', {
    configurable: true,
    value: () => { fakePad.reads++; return [pad.connected ? pad : null, null, null, null]; },
  });
  const count = () => { fakePad.frames++; requestAnimationFrame(count); };
  requestAnimationFrame(count);
}

// The standard mapping's buttons.
const South = 0, East = 1, Start = 9, Right = 15;

// Waits until the page has shown `n` more display frames.
const frames = (page, n) => page.evaluate((n) => {
  const until = fakePad.frames + n;
  return new Promise((done) => { const look = () => fakePad.frames >= until ? done() : requestAnimationFrame(look); look(); });
}, n);

const box = (page, text) => page.waitForFunction((text) => {
  const d = document.querySelector('dialog[open]');
  return d && d.querySelector('p').textContent === text;
}, { timeout: deadline, polling: 'raf' }, text);

async function playWithAPad(browser, server) {
  const page = await openPage(browser);
  await page.evaluateOnNewDocument(installFakePad);
  await play(page, server.url);
  const pad = (what, ...args) => page.evaluate((what, args) => fakePad[what](...args), what, args);

  // No pad: the page looks once, as the game starts, then never again.
  const looked = await waitFor(page, 'fakePad.reads >= 1 && fakePad.reads');
  await frames(page, 20);
  assert.equal(await page.evaluate(() => fakePad.reads), looked, 'the pads were read with none connected');

  // Any button takes the title away.
  await pad('plug');
  await pad('press', East);
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
  await pad('press', East, false);

  // Each press is let go before the next: the page reads the whole pad at
  // once, so the next press seen is seen with the last one up.
  await pad('press', Right);
  await waitForHullAt(page, ship + 10);
  await pad('press', Right, false);
  await pad('stick', -1);
  await waitForHullAt(page, ship);
  await pad('stick', 0);
  await pad('press', South);
  await waitFor(page, 'looks.blackBelow(arg) > 0', ship + 65);
  await pad('press', South, false);

  await pad('press', Start);
  await box(page, 'Use Keys 4 and 6 to Move');
  await pad('press', Start, false);
  await pad('press', South);
  await box(page, 'Use Key 5 to Drop a Bomb');
  await pad('press', South, false);
  await pad('press', Start);
  await page.waitForFunction(() => !document.querySelector('dialog'), { timeout: deadline, polling: 'raf' });
  await pad('press', Start, false);

  // Once a frame while it is connected; unplugged, not at all.
  const before = await page.evaluate(() => [fakePad.reads, fakePad.frames]);
  await frames(page, 20);
  const after = await page.evaluate(() => [fakePad.reads, fakePad.frames]);
  assert.ok(after[0] - before[0] <= after[1] - before[1] + 1, `${after[0] - before[0]} reads in ${after[1] - before[1]} frames`);
  await pad('unplug');
  await frames(page, 2);
  const unplugged = await page.evaluate(() => fakePad.reads);
  await frames(page, 20);
  assert.equal(await page.evaluate(() => fakePad.reads), unplugged, 'the pads were read after the last one went');
  assert.deepEqual(page.problems, []);
  await page.close();
}

// A pad however it comes: plugged in and pressed while the page loads
// (the browser's one event long gone when the game starts), or seen by the
// browser without a word until the player's next gesture; mapped by the
// browser or not. An unmapped pad plays by the usual layout: Start is its
// button 7, where the standard mapping has 9.
const arrivals = [
  { what: 'a standard pad pressed while the page loads', mapping: 'standard', early: true, start: Start },
  { what: 'an unmapped pad pressed while the page loads', mapping: '', early: true, start: 7 },
  { what: 'an unmapped pad the browser tells of only at a gesture', mapping: '', early: false, start: 7 },
];

async function padHoweverItComes(browser, server, { mapping, early, start }) {
  const page = await openPage(browser);
  await page.evaluateOnNewDocument(installFakePad, mapping);
  if (early) await page.evaluateOnNewDocument(() => { fakePad.plug(); fakePad.press(1); });
  await play(page, server.url);
  const pad = (what, ...args) => page.evaluate((what, args) => fakePad[what](...args), what, args);
  if (!early) {
    await pad('plugSilently');
    await pad('press', East);
    await page.click('#intro h1');  // a gesture off the game: no key reaches it
  }
  // The held east button takes the title away.
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
  await pad('press', East, false);
  await pad('stick', 1);
  await waitFor(page, 'looks.hullLeft() >= arg', ship + 10);
  await pad('stick', 0);
  const from = await stoodStill(page);
  await pad('press', South);
  await waitFor(page, 'looks.blackBelow(arg) > 0', from + 65);
  await pad('press', South, false);
  await pad('press', start);
  await box(page, 'Use Keys 4 and 6 to Move');
  assert.deepEqual(page.problems, []);
  await page.close();
}

let chromium, server;
before(async () => {
  server = await startServer(site);
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
  await server?.close();
});

test('Chromium: a pad steers, drops, asks for help and closes it; read only while connected', async () => {
  await playWithAPad(chromium, server);
});

for (const arrival of arrivals) {
  test(`Chromium: ${arrival.what} steers, drops and asks for help`, async () => {
    await padHoweverItComes(chromium, server, arrival);
  });
}

const firefoxPath = process.env.FIREFOX || '/usr/bin/firefox-esr';
const noFirefox = fs.existsSync(firefoxPath) ? false : `${firefoxPath} is not installed`;

test('Firefox: the same pad plays the same', { skip: noFirefox }, async () => {
  const firefox = await puppeteer.launch({ browser: 'firefox', executablePath: firefoxPath, headless: true,
                                           protocol: 'webDriverBiDi' });
  try {
    await playWithAPad(firefox, server);
    for (const arrival of arrivals) await padHoweverItComes(firefox, server, arrival);
  } finally {
    await firefox.close();
  }
});
