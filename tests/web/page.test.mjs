// The page around the game: the canvas as large as the window allows (the
// scene in it by the game's one scaling rule), the touch buttons beside or
// under it, the full screen button, the introduction and the loading sign,
// and the sentence each bad start shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, startServer, openPage, play, waitFor, waitForHullAt, sceneToPage, site, failingSite, deadline, width, height, sleep } from './browser.mjs';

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

test('the canvas holds the largest box of the scene\'s shape in device pixels, the scene in it crisp or smooth by the rule', async () => {
  const page = await openPage(browser);
  await play(page, server.url);
  // blocks: crisp, each scene pixel that many device pixels, centred on
  // black; smooth: the scene fills the canvas.
  const cases = [
    { width: 1200, height: 800, deviceScaleFactor: 1, blocks: 1 },       // 1.04 would fit
    { width: 2300, height: 1600, deviceScaleFactor: 1, blocks: 2 },      // twice
    { width: 1200, height: 800, deviceScaleFactor: 2, blocks: 2 },       // twice, on a dense screen
    { width: 1400, height: 1000, deviceScaleFactor: 1.5, smooth: true }, // 1.96: one each would leave half unused
    { width: 1000, height: 700, deviceScaleFactor: 1, smooth: true },    // smaller than the scene
  ];
  let previous = 0;
  for (const { blocks, smooth, ...viewport } of cases) {
    await page.setViewport(viewport);
    const what = JSON.stringify(viewport);
    // The canvas's pixels are its box's device pixels, and the game has
    // fitted the scene to them (each case gives the canvas another size).
    const seen = await waitFor(page, `(() => {
      const s = window.KelvaroSceneRect(), r = document.getElementById('game').getBoundingClientRect();
      const ratio = devicePixelRatio;
      return s.width !== arg && Math.abs(r.width * ratio - s.width) < 1 && Math.abs(r.height * ratio - s.height) < 1 && s.right > 0 && s;
    })()`, previous).catch(() => null);
    assert.ok(seen, `${what}: the canvas's pixels are not its box's: ${JSON.stringify(await page.evaluate(() => window.KelvaroSceneRect()))}`);
    const shape = seen.width / seen.height;
    assert.ok(Math.abs(shape - width / height) < 0.005, `${what}: the canvas has not the scene's shape: ${JSON.stringify(seen)}`);
    const [w, h] = [seen.right - seen.left, seen.bottom - seen.top];
    if (smooth) {
      assert.ok(seen.left <= 1 && seen.top <= 1 && seen.width - w <= 1 && seen.height - h <= 1, `${what}: not filled smoothly: ${JSON.stringify(seen)}`);
    } else {
      assert.deepEqual([w, h], [blocks * width, blocks * height], `${what}: not crisp blocks of ${blocks}: ${JSON.stringify(seen)}`);
      assert.deepEqual([seen.left, seen.top], [(seen.width - w) >> 1, (seen.height - h) >> 1], `${what}: not centred`);
    }
    // The canvas shows its pixels as they are: black around the scene, the
    // scene inside.
    const shown = await waitFor(page, `(() => {
      const r = looks.room();
      const at = (x, y) => r.data.slice(4 * (y * r.width + x), 4 * (y * r.width + x) + 3).join();
      return (r.left === 0 || at(0, 0) === '0,0,0') && looks.pixel(30, 200).join() !== '0,0,0';
    })()`).catch(() => false);
    const corners = await page.evaluate(() => {
      const r = looks.room();
      const at = (x, y) => r.data.slice(4 * (y * r.width + x), 4 * (y * r.width + x) + 3).join();
      return { ...r, data: null, corner: at(0, 0), scene: looks.pixel(30, 200) };
    });
    assert.ok(shown, `${what}: the canvas does not show the scene with black around it: ${JSON.stringify(corners)}`);
    previous = seen.width;
  }
  const rendering = await page.$eval('#game', (c) => getComputedStyle(c).imageRendering);
  assert.equal(rendering, 'pixelated');
  assert.deepEqual(page.problems, []);
  await page.close();
});

// The scene shrunk to `w` x `h` by averaging what each pixel covers, in
// floating point: the reference a shrunk canvas is held to.
function smoothDownscale(scene, sceneWidth, sceneHeight, w, h, from, to) {
  const out = [];
  const cover = (i, n, N) => {  // scene pixels [a, b) and their shares for output pixel i
    const a = (i * N) / n, b = ((i + 1) * N) / n, taps = [];
    for (let j = Math.floor(a); j < b && j < N; ++j) taps.push([j, Math.min(b, j + 1) - Math.max(a, j)]);
    return taps;
  };
  for (let y = from[1]; y < to[1]; ++y)
    for (let x = from[0]; x < to[0]; ++x) {
      const sum = [0, 0, 0];
      let total = 0;
      for (const [sy, wy] of cover(y, h, sceneHeight))
        for (const [sx, wx] of cover(x, w, sceneWidth)) {
          const i = 4 * (sy * sceneWidth + sx);
          for (let c = 0; c < 3; ++c) sum[c] += wx * wy * scene[i + c];
          total += wx * wy;
        }
      out.push({ x, y, rgb: sum.map((v) => v / total) });
    }
  return out;
}

test('at 0.867 times "Help Me!" and "Score:" lose no stroke: the canvas is a smooth downscale of the scene', async () => {
  const page = await openPage(browser);  // 1200 x 800: the scene at its own size
  await play(page, server.url);
  await page.keyboard.press('KeyX');
  await waitFor(page, 'looks.pixel(30, 200).join() === "0,0,255" && looks.pixel(300, 64).join() !== "0,0,255"');
  const one = await page.evaluate(() => {
    const r = looks.room();
    return { ...r, data: null, scene: looks.room(r.left, r.top, 1073, 721).data };
  });
  assert.equal(one.right - one.left, width, 'the scene is not at its own size first');

  await page.setViewport({ width: 930, height: 800 });
  const room = [930, 625];
  // The button's caption and the score's label, in the shrunk picture.
  const shrink = (v, n, N) => Math.floor((v * n) / N);
  const areas = [[264, 48, 337, 81], [24, 424, 80, 440]].map(([l, t, r, b]) =>
    [[shrink(l, room[0], width), shrink(t, room[1], height)], [shrink(r, room[0], width) + 1, shrink(b, room[1], height) + 1]]);
  const reference = areas.map(([from, to]) => smoothDownscale(one.scene, width, height, room[0], room[1], from, to));
  let worst = null;
  const until = Date.now() + deadline;
  while (Date.now() < until) {
    worst = null;
    const s = await page.evaluate(() => window.KelvaroSceneRect());
    if (s.width === room[0] && s.height === room[1]) {
      assert.deepEqual([s.left, s.top, s.right, s.bottom], [0, 0, room[0], room[1]]);
      for (const [k, [from, to]] of areas.entries()) {
        const shown = await page.evaluate((a) => looks.room(a[0], a[1], a[2], a[3]).data,
                                          [from[0], from[1], to[0] - from[0], to[1] - from[1]]);
        for (const p of reference[k]) {
          const i = 4 * ((p.y - from[1]) * (to[0] - from[0]) + (p.x - from[0]));
          const off = Math.max(...p.rgb.map((v, c) => Math.abs(v - shown[i + c])));
          if (!worst || off > worst.off) worst = { off, x: p.x, y: p.y, want: p.rgb.map(Math.round), saw: shown.slice(i, i + 3) };
        }
      }
      if (worst.off <= 6) break;
    }
    await sleep(100);
  }
  assert.ok(worst && worst.off <= 6, `the shrunk letters differ from a smooth downscale: ${JSON.stringify(worst)}`);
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
  // A tap on the title picture (away from where the help button will be).
  const scene = await sceneToPage(page, 500, 600);
  await page.touchscreen.tap(scene.x, scene.y);
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.hullLeft()');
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
  // Fast taps neither zoom nor scroll nor select.
  for (let i = 0; i < 6; ++i) await page.touchscreen.tap(five.x, five.y);
  assert.deepEqual(await page.evaluate(() => ({ zoom: visualViewport.scale, x: scrollX, y: scrollY, selected: String(getSelection()) })),
                   { zoom: 1, x: 0, y: 0, selected: '' });
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the full screen button puts the game\'s part of the page on the whole screen, the scene scaled by the rule on black, and takes it back', async () => {
  const page = await openPage(browser, { width: 1920, height: 1080 });
  await play(page, server.url);
  const room = () => page.evaluate(() => window.KelvaroSceneRect());
  const before = await room();
  const button = await page.$('#fullscreen');
  assert.equal(await button.evaluate((b) => b.textContent.trim()), 'full screen');
  await button.click();
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', { timeout: deadline });
  assert.equal(await button.evaluate((b) => b.textContent.trim()), 'leave full screen');
  // 1.4 times would fit beside the button's row: whole blocks of 1 would
  // leave much of the screen unused, so the scene is smooth and fills the canvas.
  const full = await waitFor(page, `(() => {
    const s = window.KelvaroSceneRect();
    return s.width > 1500 && s.left <= 1 && s.top <= 1 && s.width - s.right <= 1 && s.height - s.bottom <= 1 && s;
  })()`).catch(() => null);
  assert.ok(full, `fullscreen, the scene is not scaled smoothly to the screen: ${JSON.stringify(await room())}`);
  const box = await page.$eval('#game', (c) => { const r = c.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; });
  assert.ok(Math.abs(box[0] + box[2] - 1920) <= 2, `the scene is not centred: ${box}`);
  const shot = await page.screenshot({ path: process.env.KELVARO_SCREENSHOTS ? `${process.env.KELVARO_SCREENSHOTS}/fullscreen-web.png` : undefined });
  assert.ok(shot.length > 0);
  assert.deepEqual(await page.evaluate(() => getComputedStyle(document.getElementById('stage')).backgroundColor), 'rgb(0, 0, 0)');
  await button.click();
  await page.waitForFunction(() => !document.fullscreenElement, { timeout: deadline });
  // Back in the page: the canvas as the page lays it out there (where the
  // introduction goes may differ from the first layout by a few pixels).
  const back = await waitFor(page, `(() => {
    const s = window.KelvaroSceneRect(), r = document.getElementById('game').getBoundingClientRect();
    return s.width < 1400 && Math.abs(r.width - s.width) < 1 && s;
  })()`).catch(() => null);
  assert.ok(back, `out of full screen the canvas is ${JSON.stringify(await room())}, not about ${JSON.stringify(before)}`);
  // Where the scene is crisp at 1:1, the ship's steps are read exactly.
  await page.setViewport({ width: 1200, height: 800 });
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
      await page.setViewport({ width: 320, height: 300 });
      await page.$eval('#message', (m) => m.scrollIntoView({ block: 'end' }));
      assert.ok((await box()).bottom <= 300.5 && (await box()).left >= 0, `${c.name} at 320 x 300: ${JSON.stringify(await box())}`);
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
