// The page around the game: the canvas scaled to the window in whole
// device pixels, the touch buttons, and the sentence each bad start shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, startServer, openPage, play, waitFor, waitForHullAt, site, failingSite, deadline } from './browser.mjs';

let browser, server, bareServer;
before(async () => {
  server = await startServer(site);
  bareServer = await startServer(site, { isolation: false });
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
  await bareServer?.close();
});

test('the canvas fits the window in whole device pixels where it can, never smoothed', async () => {
  const page = await openPage(browser);
  await play(page, server.url);
  const cases = [
    { width: 1200, height: 800, deviceScaleFactor: 1, css: [1073, 721] },        // 1 : 1
    { width: 2300, height: 1600, deviceScaleFactor: 1, css: [2146, 1442] },      // twice
    { width: 1200, height: 800, deviceScaleFactor: 2, css: [1073, 721] },        // twice, on a dense screen
    { width: 2200, height: 1500, deviceScaleFactor: 1.5, css: [2146, 1442] },    // three device pixels each
    { width: 1400, height: 1000, deviceScaleFactor: 1.5, css: [715.333, 480.667] },  // 1.96 would blur: one each
    { width: 1000, height: 700, deviceScaleFactor: 1, css: [1000, 672.04] },     // smaller than the scene: the largest fit
  ];
  for (const { css, ...viewport } of cases) {
    await page.setViewport(viewport);
    const size = await waitFor(page, `(() => {
      const r = document.getElementById('game').getBoundingClientRect();
      return Math.abs(r.width - arg[0]) < 0.5 && Math.abs(r.height - arg[1]) < 0.5 && [r.width, r.height];
    })()`, css).catch(() => null);
    const actual = await page.evaluate(() => {
      const r = document.getElementById('game').getBoundingClientRect();
      return [r.width, r.height];
    });
    assert.ok(size, `${JSON.stringify(viewport)}: the canvas is ${actual}, not ${css}`);
  }
  const canvas = await page.$eval('#game', (c) => ({ width: c.width, height: c.height, rendering: getComputedStyle(c).imageRendering }));
  assert.deepEqual(canvas, { width: 1073, height: 721, rendering: 'pixelated' });
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('on a phone held sideways, three buttons under the canvas give 4, 5 and 6, repeating while held', async () => {
  const page = await openPage(browser, { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await play(page, server.url);
  const layout = await page.evaluate(() => {
    const canvas = document.getElementById('game').getBoundingClientRect();
    const buttons = [...document.querySelectorAll('#touch button')].map((b) => b.getBoundingClientRect());
    return { canvasBottom: canvas.bottom, canvasRight: canvas.right, canvasLeft: canvas.left,
             buttonsTop: Math.min(...buttons.map((b) => b.top)), buttonsBottom: Math.max(...buttons.map((b) => b.bottom)),
             count: buttons.length, scrolled: document.scrollingElement.scrollHeight > innerHeight };
  });
  assert.equal(layout.count, 3);
  assert.ok(layout.canvasLeft >= 0 && layout.canvasRight <= 844, JSON.stringify(layout));
  assert.ok(layout.buttonsTop >= layout.canvasBottom && layout.buttonsBottom <= 390, JSON.stringify(layout));
  assert.equal(layout.scrolled, false);

  const centre = (digit) => page.$eval(`#touch button[data-digit="${digit}"]`, (b) => {
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  const six = await centre('6'), four = await centre('4'), five = await centre('5');
  await page.touchscreen.tap(six.x, six.y);  // takes the title away and steps right
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.hullLeft()');
  await page.touchscreen.tap(six.x, six.y);
  await waitForHullAt(page, ship + 10);
  // Held down, 4 repeats like a key; let go, it stops.
  await page.touchscreen.touchStart(four.x, four.y);
  await waitFor(page, 'looks.hullLeft() <= arg', ship - 30);
  await page.touchscreen.touchEnd();
  // The last repeat may still be on its way to the canvas: the hull is where
  // it stopped once it has stood still longer than a repeat takes.
  const released = await waitFor(page, `(() => {
    const x = looks.hullLeft(), now = performance.now();
    if (x !== window.lastHull) [window.lastHull, window.lastMove] = [x, now];
    return now - window.lastMove > 300 && x;
  })()`);
  await page.touchscreen.tap(six.x, six.y);
  await waitForHullAt(page, released + 10);
  await page.touchscreen.tap(five.x, five.y);
  await waitFor(page, 'looks.blackBelow(arg) > 0', released + 10 + 65);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('each bad start plays anyway or says in one sentence what to do', async () => {
  const cases = [
    { name: 'a host without the isolation headers: the service worker stands in', url: () => bareServer.url, plays: true },
    { name: 'a host without the headers, no service worker', url: () => bareServer.url,
      prepare: (page) => page.evaluateOnNewDocument(() => { delete Navigator.prototype.serviceWorker; }),
      says: /does not send the headers/ },
    { name: 'opened as a file', url: () => pathToFileURL(path.join(site, 'index.html')).href, says: /opened as a file/ },
    { name: 'a browser without WebAssembly threads', url: () => server.url,
      prepare: (page) => page.evaluateOnNewDocument(() => {
        const Memory = WebAssembly.Memory;
        WebAssembly.Memory = function(descriptor) {
          if (descriptor.shared) throw new TypeError('shared memory is not supported');
          return new Memory(descriptor);
        };
      }), says: /cannot run WebAssembly threads/ },
    { name: 'the game\'s files missing on the host', url: () => server.url,
      prepare: async (page) => {
        await page.setRequestInterception(true);
        page.on('request', (r) => (r.url().endsWith('.wasm') ? r.respond({ status: 404, body: 'not found' }) : r.continue()));
      }, says: /reload the page/i, failing: true },
    { name: 'JavaScript turned off', url: () => server.url, prepare: (page) => page.setJavaScriptEnabled(false),
      noscript: /needs JavaScript/ },
  ];
  for (const c of cases) {
    const context = await browser.createBrowserContext();  // a fresh profile: no service worker from before
    const page = await openPage(context);
    if (c.prepare) await c.prepare(page);
    await page.goto(c.url());
    if (c.plays) {
      await page.waitForSelector('body.playing', { timeout: deadline });
      assert.equal(await page.evaluate(() => crossOriginIsolated), true, c.name);
    } else if (c.noscript) {
      assert.match(await page.evaluate(() => document.body.innerText), c.noscript, c.name);
      assert.equal(await page.$eval('body', (b) => b.classList.contains('playing')), false, c.name);
    } else {
      await page.waitForSelector('#message:not([hidden])', { timeout: deadline });
      const shown = await page.$eval('#message', (m) => ({ text: m.textContent, canvasHidden: document.getElementById('game').hidden }));
      assert.match(shown.text, c.says, c.name);
      assert.equal(shown.canvasHidden, true, c.name);
      const problems = c.failing ? [] : page.problems;  // a missing file is an error the console reports
      assert.deepEqual(problems, [], c.name);
    }
    await context.close();
  }
});

test('a failure inside the game shows in the game\'s box, then as one sentence on the page', async () => {
  // The spawner's start of the animator fails once the title shows: the
  // game stops behind its box, as on the desktop, and ends when it closes.
  const failingServer = await startServer(failingSite);
  const page = await openPage(browser);
  try {
    await page.goto(failingServer.url);
    await page.waitForFunction(() => document.querySelector('dialog[open]'), { timeout: deadline, polling: 'raf' });
    const box = await page.$eval('dialog[open]', (d) => ({ caption: d.querySelector('h1').textContent,
                                                          text: d.querySelector('p').textContent }));
    assert.deepEqual(box, { caption: 'Kelvaro by Ostrevan(2003)', text: box.text });
    assert.match(box.text, /^Cannot start the game's threads: [^.]+\.$/);
    assert.equal(await page.$eval('#message', (m) => m.hidden), true, 'the page spoke before the box was closed');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#message:not([hidden])', { timeout: deadline });
    const shown = await page.$eval('#message', (m) => ({ text: m.textContent, canvasHidden: document.getElementById('game').hidden,
                                                        boxes: document.querySelectorAll('dialog').length }));
    assert.match(shown.text, /^The game could not go on: cannot start the game's threads: [^.]+\. Reload the page to try again\.$/);
    assert.deepEqual({ canvasHidden: shown.canvasHidden, boxes: shown.boxes }, { canvasHidden: true, boxes: 0 });
    // Told once: the game's one line in the console, nothing else.
    assert.deepEqual(page.problems, [`console error: kelvaro: ${shown.text.match(/cannot start the game's threads: [^.]+/)[0]}`]);
  } finally {
    await page.close();
    await failingServer.close();
  }
});
