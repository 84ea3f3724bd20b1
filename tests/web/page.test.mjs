// The page around the game: the canvas scaled to the window, the touch
// buttons beside or under it, the full screen button, the introduction and
// the loading sign, and the sentence each bad start shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, startServer, openPage, play, waitFor, waitForHullAt, sceneToPage, site, failingSite, deadline } from './browser.mjs';

let browser, server, bareServer, python;
before(async () => {
  server = await startServer(site);
  bareServer = await startServer(site, { isolation: false });
  python = await pythonServer(site);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
  await bareServer?.close();
  python?.kill();
});

// The static server the file's sentence names, on a free port, as a
// visitor would run it in the site's folder.
async function pythonServer(folder) {
  const probe = net.createServer();
  await new Promise((r) => probe.listen(0, '127.0.0.1', r));
  const { port } = probe.address();
  await new Promise((r) => probe.close(r));
  const child = spawn('python3', ['-u', '-m', 'http.server', String(port), '--bind', '127.0.0.1'], { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] });
  // It says on its output when it serves.
  await new Promise((resolve, reject) => {
    const heard = (d) => { if (/Serving HTTP/.test(d)) resolve(); };
    child.stdout.on('data', heard);
    child.stderr.on('data', heard);
    child.on('exit', (code) => reject(new Error(`python3 -m http.server ended with ${code}`)));
  });
  child.url = `http://localhost:${port}/`;
  return child;
}

test('the canvas fits the window in whole device pixels where it can, never smoothed', async () => {
  const page = await openPage(browser);
  await play(page, server.url);
  const cases = [
    { width: 1200, height: 800, deviceScaleFactor: 1, css: [1073, 721] },        // 1 : 1
    { width: 2300, height: 1600, deviceScaleFactor: 1, css: [2146, 1442] },      // twice
    { width: 1200, height: 800, deviceScaleFactor: 2, css: [1073, 721] },        // twice, on a dense screen
    { width: 2200, height: 1500, deviceScaleFactor: 1.5, css: [2146, 1442] },    // three device pixels each
    { width: 1400, height: 1000, deviceScaleFactor: 1.5, css: [715.333, 480.667] },  // 1.96 would blur: one each
    { width: 1000, height: 740, deviceScaleFactor: 1, css: [1000, 672.04] },     // smaller than the scene: the largest fit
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

// Where everything is: the scene, the buttons, the introduction, the hint.
async function layoutOf(page) {
  return page.evaluate(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
    const shown = (e) => getComputedStyle(e).display !== 'none' && e.getClientRects().length > 0;
    return {
      window: { width: document.documentElement.clientWidth, height: document.documentElement.clientHeight },
      scene: box(document.getElementById('game')),
      intro: box(document.getElementById('intro')),
      buttons: [...document.querySelectorAll('#stage button')].filter(shown).map((b) => ({ name: b.getAttribute('aria-label') || b.textContent.trim(), ...box(b) })),
      turn: shown(document.getElementById('turn')) ? document.getElementById('turn').textContent : null,
    };
  });
}
const overlaps = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
const inside = (a, w) => a.left >= -0.5 && a.top >= -0.5 && a.right <= w.width + 0.5 && a.bottom <= w.height + 0.5;

test('phones and tablets: held sideways the scene fills the height with the buttons beside it; upright, a hint to turn', async () => {
  const touch = { isMobile: true, hasTouch: true };
  const cases = [
    { name: 'Pixel 7 sideways', viewport: { width: 915, height: 412, deviceScaleFactor: 2.625, ...touch }, fills: 0.85 },
    { name: 'iPhone 14 sideways', viewport: { width: 844, height: 390, deviceScaleFactor: 3, ...touch }, fills: 0.85 },
    { name: 'iPhone 14 sideways, in Safari\'s bars', viewport: { width: 750, height: 340, deviceScaleFactor: 3, ...touch }, fills: 0.85 },
    { name: 'iPad sideways', viewport: { width: 1024, height: 768, deviceScaleFactor: 2, ...touch } },
    { name: 'Pixel 7 upright', viewport: { width: 412, height: 915, deviceScaleFactor: 2.625, ...touch }, upright: true },
    { name: 'iPhone 14 upright', viewport: { width: 390, height: 664, deviceScaleFactor: 3, ...touch }, upright: true },
    { name: 'a desktop', viewport: { width: 1366, height: 657 }, desktop: true },
  ];
  const context = await browser.createBrowserContext();
  for (const c of cases) {
    const page = await openPage(context, c.viewport);
    await play(page, server.url);
    const l = await layoutOf(page);
    const what = `${c.name}: ${JSON.stringify(l)}`;
    assert.ok(inside(l.scene, l.window), `the scene lies in the window; ${what}`);
    if (c.fills) assert.ok(l.scene.bottom - l.scene.top >= c.fills * l.window.height, `the scene fills the height; ${what}`);
    const names = l.buttons.map((b) => b.name).filter((n) => !/full screen/.test(n));
    assert.deepEqual(names, c.desktop ? [] : ['steer left', 'drop a bomb', 'steer right'], what);
    for (const b of l.buttons) {
      assert.ok(!overlaps(b, l.scene), `${b.name} lies off the scene; ${what}`);
      assert.ok(inside(b, l.window), `${b.name} lies in the window; ${what}`);
    }
    assert.ok(!overlaps(l.intro, l.scene), `the introduction lies off the scene; ${what}`);
    if (!c.desktop && !c.upright) {
      const left = l.buttons.find((b) => b.name === 'steer left'), right = l.buttons.find((b) => b.name === 'steer right');
      const drop = l.buttons.find((b) => b.name === 'drop a bomb');
      if (c.fills) assert.ok(left.right <= l.scene.left && right.left >= l.scene.right && drop.left >= l.scene.right, `beside the scene; ${what}`);
    }
    assert.equal(l.turn, c.upright ? 'The game plays best with the screen turned sideways.' : null, what);
    assert.deepEqual(page.problems, [], c.name);
    await page.close();
  }
  await context.close();
});

test('on a touch screen a tap takes the title away and drops nothing; the buttons steer and drop, repeating while held', async () => {
  const page = await openPage(browser, { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await play(page, server.url);
  const centre = (digit) => page.$eval(`#touch button[data-digit="${digit}"]`, (b) => {
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  const six = await centre('6'), four = await centre('4'), five = await centre('5');
  // A tap on the title picture (away from where the help button will be)
  // takes it away, well before the first submarine would.
  await page.evaluate(() => {
    const watch = () => {
      if (looks.find(385, [192, 192, 192]) >= 0) window.submarineCame = performance.now();
      else requestAnimationFrame(watch);
    };
    watch();
  });
  const scene = await sceneToPage(page, 500, 600);
  await page.touchscreen.tap(scene.x, scene.y);
  const [ship, titleGone] = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && [looks.hullLeft(), performance.now()]');
  assert.equal(await page.evaluate((x) => looks.blackBelow(x), ship + 65), -1, 'the tap dropped a bomb');
  await page.touchscreen.tap(six.x, six.y);
  await waitForHullAt(page, ship + 10);
  // Held down, steer left repeats like a key; let go, it stops.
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
  const submarineCame = await waitFor(page, 'window.submarineCame', null, deadline + 6000);
  assert.ok(submarineCame - titleGone > 1000, `the title went at ${titleGone} ms, the first submarine came at ${submarineCame} ms`);
  // Fast taps neither zoom nor scroll nor select.
  for (let i = 0; i < 6; ++i) await page.touchscreen.tap(five.x, five.y);
  assert.deepEqual(await page.evaluate(() => ({ zoom: visualViewport.scale, x: scrollX, y: scrollY, selected: String(getSelection()) })),
                   { zoom: 1, x: 0, y: 0, selected: '' });
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the full screen button puts the game\'s part of the page on the whole screen, and takes it back', async () => {
  const page = await openPage(browser);
  await play(page, server.url);
  const button = await page.$('#fullscreen');
  assert.equal(await button.evaluate((b) => b.textContent.trim()), 'full screen');
  await button.click();
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', { timeout: deadline });
  assert.equal(await button.evaluate((b) => b.textContent.trim()), 'leave full screen');
  await button.click();
  await page.waitForFunction(() => !document.fullscreenElement, { timeout: deadline });
  // The keys are still the game's.
  await page.keyboard.press('KeyX');
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.hullLeft()');
  await page.keyboard.press('Digit6');
  await waitForHullAt(page, ship + 10);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the page says what the game is and how to play it, with a loading sign until the title picture shows', async () => {
  const page = await openPage(browser, { width: 1920, height: 1080 });
  // The game's code waits until the sign has been seen.
  await page.setRequestInterception(true);
  let letGo, held = new Promise((r) => { letGo = r; });
  page.on('request', async (r) => {
    if (r.url().endsWith('.wasm')) await held;
    r.continue();
  });
  await page.goto(server.url, { waitUntil: 'domcontentloaded' });
  const before = await page.evaluate(() => ({ sign: document.getElementById('loading').innerText,
                                              shown: getComputedStyle(document.getElementById('loading')).display !== 'none' }));
  assert.deepEqual(before, { sign: 'Loading Kelvaro…', shown: true });
  letGo();
  await page.waitForSelector('body.playing', { timeout: deadline });
  const after = await page.evaluate(() => {
    const text = (e) => getComputedStyle(e);
    const intro = document.getElementById('intro');
    return { sign: getComputedStyle(document.getElementById('loading')).display, lang: document.documentElement.lang,
             heading: document.querySelector('h1').textContent, intro: intro.innerText,
             colours: [text(intro).color, getComputedStyle(document.documentElement).backgroundColor] };
  });
  assert.equal(after.sign, 'none');
  assert.equal(after.lang, 'en');
  assert.equal(after.heading, 'Kelvaro');
  for (const keys of ['4 or ← steers left', '6 or → steers right', '5 or ↓ drops a bomb', 'touch screen', 'Help Me!'])
    assert.ok(after.intro.includes(keys), `"${keys}" in ${after.intro}`);
  // Enough contrast: WCAG's ratio of the two colours' luminance, 7 or more.
  const luminance = (css) => {
    const [r, g, b] = css.match(/\d+/g).map(Number).map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [a, b] = after.colours.map(luminance);
  assert.ok((Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05) >= 7, after.colours.join(' on '));
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('each bad start plays anyway or says in one sentence what to do', async () => {
  const cases = [
    { name: 'a host without the isolation headers: the service worker stands in', url: () => bareServer.url, plays: true },
    { name: 'served as the file\'s sentence says, by python3 -m http.server', url: () => python.url, plays: true },
    { name: 'a host without the headers, no service worker', url: () => bareServer.url,
      prepare: (page) => page.evaluateOnNewDocument(() => { delete Navigator.prototype.serviceWorker; }),
      says: /does not send the headers/ },
    { name: 'opened as a file', url: () => pathToFileURL(path.join(site, 'index.html')).href,
      says: /^This page was opened as a file.*any static web server, for example python3 -m http\.server 8000 run in this folder/ },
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
    const page = await openPage(context, { width: 1366, height: 657 });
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
      assert.doesNotMatch(shown.text, /scripts\//, c.name);
      assert.equal(shown.canvasHidden, true, c.name);
      // Wholly in the window, and in a small one a scroll away at most.
      const box = () => page.$eval('#message', (m) => { const r = m.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; });
      const window = { width: 1366, height: 657 };
      assert.ok(inside(await box(), window), `${c.name}: ${JSON.stringify(await box())}`);
      await page.setViewport({ width: 320, height: 200 });
      const reach = await page.$eval('#message', (m) => {
        m.scrollIntoView({ block: 'start' });
        const r = m.getBoundingClientRect();
        return { top: r.top, left: r.left, right: r.right, bottom: r.bottom + scrollY, page: document.scrollingElement.scrollHeight };
      });
      assert.ok(reach.top >= -0.5 && reach.bottom <= reach.page + 0.5 && reach.left >= -0.5 && reach.right <= 320.5,
                `${c.name} at 320 x 200: ${JSON.stringify(reach)}`);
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
