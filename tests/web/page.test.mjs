// The page around the game: the canvas scaled to the window, the touch
// buttons beside or under it, the full screen button, the introduction and
// the loading sign, and the sentence each bad start shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, startServer, openPage, play, waitFor, waitForHullAt, waitForFit, sceneToPage, waitForBox, readUntil, waitForValue, site, failingSite, deadline,
         width, height } from './browser.mjs';

let browser, server, bareServer, octetServer, noPageScript, stalledWasm, idleWorker, python;
before(async () => {
  server = await startServer(site);
  bareServer = await startServer(site, { isolation: false });
  octetServer = await startServer(site, { types: { '.wasm': 'application/octet-stream' } });
  // Hosts that break a file each: page.js missing, the WebAssembly's body
  // never ending, a worker script that does nothing (the files all come,
  // the title never).
  noPageScript = await startServer(site, { missing: ['/page.js'] });
  stalledWasm = await startServer(site, { stalled: ['/kelvaro.wasm'] });
  idleWorker = await startServer(site, { standIns: { '/kelvaro.worker.js': '// nothing' } });
  python = await pythonServer(site);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
  await bareServer?.close();
  for (const host of [octetServer, noPageScript, stalledWasm, idleWorker]) await host?.close();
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

test('the canvas holds the device pixels of the largest box of the scene\'s shape; the scene in it by the rule, black around', async () => {
  const page = await openPage(browser);
  await play(page, server.url);
  // A new box is fitted at once, with nothing moving: the title picture
  // (dark where the sky will be) still shows in the new one.
  await page.setViewport({ width: 2300, height: 1600 });
  await waitForFit(page, 'p.right - p.left === 2 * 1073 && looks.pixel(30, 200).reduce((a, b) => a + b) < 200')
    .catch(async () => { assert.fail(`the title picture was not fitted to a new box: ${JSON.stringify(await page.evaluate(() => looks.picture()))}`); });
  await page.keyboard.press('KeyX');
  // blocks: each scene pixel a crisp square of that many device pixels,
  // centred; smooth: the scene fills the box.
  const cases = [
    { width: 1200, height: 860, deviceScaleFactor: 1, blocks: 1 },        // 1.03 would fit
    { width: 2300, height: 1600, deviceScaleFactor: 1, blocks: 2 },       // 2.05
    { width: 1200, height: 860, deviceScaleFactor: 2, blocks: 2 },        // the first box on a denser screen
    { width: 2200, height: 1580, deviceScaleFactor: 1.5, blocks: 3 },     // 3.04 device pixels each
    { width: 1400, height: 1000, deviceScaleFactor: 1.5, smooth: true },  // 1.83: blocks of 1 would leave half unused
    { width: 1000, height: 740, deviceScaleFactor: 1, smooth: true },     // smaller than the scene
  ];
  // Under the scene: the full screen button's row, and room for the
  // introduction's heading and first line (page.css).
  const row = 40 + 8 + 72;
  for (const { blocks, smooth, ...viewport } of cases) {
    await page.setViewport(viewport);
    const what = JSON.stringify(viewport);
    // The largest box of the scene's shape above the button's row.
    const scale = Math.min(viewport.width / width, (viewport.height - row) / height);
    const p = await waitForFit(page, 'Math.abs(ratio - arg.ratio) < 1e-9 && Math.abs(box.width - arg.w) < 1 && Math.abs(box.height - arg.h) < 1',
                               { ratio: viewport.deviceScaleFactor, w: width * scale, h: height * scale })
      .catch(async () => { assert.fail(`${what}: the canvas is not fitted: ${JSON.stringify(await page.evaluate(() => [looks.picture(), document.getElementById('game').getBoundingClientRect()]))}`); });
    const [w, h] = [p.right - p.left, p.bottom - p.top];
    if (smooth) {
      assert.ok(p.left <= 1 && p.top <= 1 && p.width - p.right <= 1 && p.height - p.bottom <= 1, `${what}: not filled: ${JSON.stringify(p)}`);
      assert.ok(w % width !== 0, `${what}: whole blocks: ${JSON.stringify(p)}`);
    } else {
      assert.deepEqual([w, h, p.left, p.top], [blocks * width, blocks * height, (p.width - w) >> 1, (p.height - h) >> 1],
                       `${what}: not crisp blocks of ${blocks}, centred: ${JSON.stringify(p)}`);
    }
    // On the canvas: black around the scene, the sky inside, and crisp
    // blocks whole (each the same colour through) along the hull's row.
    const seen = await waitFor(page, `(() => {
      const p = looks.picture(), line = (y) => looks.canvas(0, y, p.width, 1);
      const at = (row, x) => row.slice(4 * x, 4 * x + 3).join();
      const sky = line(p.top + Math.floor(200 * (p.bottom - p.top) / 721)), hull = line(p.top + Math.floor(350 * (p.bottom - p.top) / 721));
      const around = [0, p.left - 1, p.right, p.width - 1].filter((x) => x >= 0 && x < p.width && (x < p.left || x >= p.right));
      const blocks = arg ? (p.right - p.left) / 1073 : 0;
      let whole = true;
      for (let x = p.left; blocks && x < p.right; ++x) whole = whole && at(hull, x) === at(hull, x - (x - p.left) % blocks);
      return around.every((x) => at(sky, x) === '0,0,0') && looks.pixel(30, 200).join() === '0,0,255' &&
             looks.pixel(1040, 200).join() === '0,0,255' && whole;
    })()`, !smooth).catch(() => false);
    assert.ok(seen, `${what}: the canvas does not show the scene on black: ${JSON.stringify(p)}`);
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

// The reading of a rectangle of a picture: its pixels, RGB, a row after another.
const rgb = (rgba) => rgba.filter((_, i) => i % 4 !== 3);

// The scene's rectangle `area` (of `scene`, its RGB pixels at 1:1) shrunk
// by `scale` (across, down) by averaging what each pixel covers: the
// picture pixels from `from` to `to` (left, top; the scene's corner at 0, 0),
// as a smooth shrink of the whole frame has them.
function boxFilter(scene, area, scale, from, to) {
  const out = [];
  const sceneWidth = area[2] - area[0];
  const taps = (i, start, scale) => {  // the scene pixels under picture pixel i, and their shares
    const a = i / scale, b = (i + 1) / scale, list = [];
    for (let j = Math.floor(a); j < b; ++j) list.push([j - start, Math.min(b, j + 1) - Math.max(a, j)]);
    return list;
  };
  for (let y = from[1]; y < to[1]; ++y)
    for (let x = from[0]; x < to[0]; ++x) {
      const sum = [0, 0, 0];
      let total = 0;
      for (const [sy, wy] of taps(y, area[1], scale[1]))
        for (const [sx, wx] of taps(x, area[0], scale[0])) {
          const i = 3 * (sy * sceneWidth + sx);
          for (let c = 0; c < 3; ++c) sum[c] += wx * wy * scene[i + c];
          total += wx * wy;
        }
      for (let c = 0; c < 3; ++c) out.push(sum[c] / total);
    }
  return out;
}

// How dark each column and each row of a picture's rectangle is: where a
// stroke of a letter lies.
function darkness(pixels, w, h) {
  const columns = new Array(w).fill(0), rows = new Array(h).fill(0);
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const i = 3 * (y * w + x), dark = 765 - pixels[i] - pixels[i + 1] - pixels[i + 2];
      columns[x] += dark;
      rows[y] += dark;
    }
  return { columns, rows };
}

test('at 0.867 times "Help Me!" and "Score:" lose no stroke against a smooth shrink of the scene, and a click lands on the button', async () => {
  const page = await openPage(browser);  // 1200 x 860: the scene at its own size
  await play(page, server.url);
  await page.keyboard.press('KeyX');
  // The scene's areas: the button with its caption, the score's label.
  const areas = [[258, 42, 344, 88], [18, 418, 96, 446]];
  const atOwnSize = async () => {
    const p = await waitForFit(page, 'p.right - p.left === 1073 && looks.pixel(30, 200).join() === "0,0,255"');
    return page.evaluate((areas, p) => areas.map(([l, t, r, b]) => looks.canvas(p.left + l, p.top + t, r - l, b - t)), areas, p);
  };
  for (let attempt = 1; ; ++attempt) {
    const scenes = (await atOwnSize()).map(rgb);
    // 930 px wide: the scene shrunk to 0.867.
    await page.setViewport({ width: 930, height: 800 });
    const p = await waitForFit(page, 'p.width === 930');
    const scale = [(p.right - p.left) / width, (p.bottom - p.top) / height];
    assert.ok(Math.abs(scale[0] - 0.867) < 0.002 && Math.abs(scale[1] - 0.867) < 0.002, JSON.stringify(p));
    let worst = { off: 0 }, stroke = { off: 0 };
    for (const [k, area] of areas.entries()) {
      // The picture pixels wholly made of this area's scene pixels.
      const from = [Math.ceil(area[0] * scale[0]), Math.ceil(area[1] * scale[1])];
      const to = [Math.floor(area[2] * scale[0]), Math.floor(area[3] * scale[1])];
      const [w, h] = [to[0] - from[0], to[1] - from[1]];
      const want = boxFilter(scenes[k], area, scale, from, to);
      const shown = rgb(await page.evaluate((x, y, w, h) => looks.canvas(x, y, w, h), p.left + from[0], p.top + from[1], w, h));
      for (let i = 0; i < want.length; ++i) {
        const off = Math.abs(want[i] - shown[i]);
        if (off > worst.off) worst = { off, area: k, x: from[0] + Math.floor(i / 3) % w, y: from[1] + Math.floor(i / 3 / w) };
      }
      // A stroke lost or doubled shows as a column or row of another darkness.
      const [a, b] = [darkness(want, w, h), darkness(shown, w, h)];
      for (const side of ['columns', 'rows'])
        for (let i = 0; i < a[side].length; ++i) {
          const off = Math.abs(a[side][i] - b[side][i]) / (side === 'columns' ? h : w);
          if (off > stroke.off) stroke = { off, area: k, side, i };
        }
    }
    // A submarine may have passed behind the score between the two looks: look again.
    const same = worst.off <= 4 && stroke.off <= 6;
    if (same || attempt === 3) {
      assert.ok(worst.off <= 4, `a pixel differs from a smooth shrink by ${JSON.stringify(worst)}`);
      assert.ok(stroke.off <= 6, `a column or row differs in darkness from a smooth shrink: ${JSON.stringify(stroke)}`);
      break;
    }
    await page.setViewport({ width: 1200, height: 860 });
  }
  // A click on the shrunk button's middle opens the help.
  const help = await sceneToPage(page, 264 + 36, 48 + 16);
  await page.mouse.click(help.x, help.y);
  await waitForBox(page, 'Use Keys 4 and 6 to Move');
  await page.keyboard.press('Escape');
  assert.deepEqual(page.problems, []);
  await page.close();
});

// Where everything is: the scene (where the game shows it on the canvas,
// once fitted to the canvas's box), the buttons, the introduction, the hint.
async function layoutOf(page) {
  await waitForFit(page);
  return page.evaluate(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
    const shown = (e) => getComputedStyle(e).display !== 'none' && e.getClientRects().length > 0;
    const canvas = box(document.getElementById('game')), p = looks.picture();
    const sx = (canvas.right - canvas.left) / p.width, sy = (canvas.bottom - canvas.top) / p.height;
    return {
      window: { width: document.documentElement.clientWidth, height: document.documentElement.clientHeight },
      pageWidth: document.documentElement.scrollWidth,
      scene: { left: canvas.left + p.left * sx, top: canvas.top + p.top * sy, right: canvas.left + p.right * sx, bottom: canvas.top + p.bottom * sy },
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
    { name: 'Galaxy S8 upright', viewport: { width: 360, height: 740, deviceScaleFactor: 3, ...touch }, upright: true },
    { name: 'a desktop', viewport: { width: 1366, height: 657 }, desktop: true },
  ];
  const context = await browser.createBrowserContext();
  for (const c of cases) {
    const page = await openPage(context, c.viewport);
    await play(page, server.url);
    const l = await layoutOf(page);
    const what = `${c.name}: ${JSON.stringify(l)}`;
    assert.ok(inside(l.scene, l.window), `the scene lies in the window; ${what}`);
    assert.ok(l.pageWidth <= l.window.width, `nothing sticks out sideways; ${what}`);
    if (c.fills) assert.ok(l.scene.bottom - l.scene.top >= c.fills * l.window.height, `the scene fills the height; ${what}`);
    const names = l.buttons.map((b) => b.name).filter((n) => !/full screen/.test(n));
    assert.deepEqual(names, c.desktop ? [] : ['steer left', 'drop a bomb', 'steer right', 'help'], what);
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

// Nothing moves as the page loads: where the introduction and the game
// stand is the stylesheet's from the first paint, with the host's answers
// 150 ms away. The heading and the first line of how to play show without
// a scroll, under the scene and clear of it.
test('nothing jumps while the page loads, and the first line of how to play shows under the scene', async () => {
  for (const viewport of [{ width: 1280, height: 800 }, { width: 1920, height: 1080 }]) {
    const context = await browser.createBrowserContext();  // nothing cached
    const page = await openPage(context, viewport);
    await page.evaluateOnNewDocument(() => {
      window.shift = 0;
      window.shifts = new PerformanceObserver((list) => {
        for (const e of list.getEntries()) if (!e.hadRecentInput) window.shift += e.value;
      });
      window.shifts.observe({ type: 'layout-shift', buffered: true });
    });
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 150, downloadThroughput: -1, uploadThroughput: -1 });
    await play(page, server.url);
    const l = await layoutOf(page);
    // Every shift up to the fitted scene's frame, the last ones taken from
    // the observer's queue.
    const shift = await page.evaluate(() => {
      for (const e of window.shifts.takeRecords()) if (!e.hadRecentInput) window.shift += e.value;
      return window.shift;
    });
    const what = `${JSON.stringify(viewport)}: ${JSON.stringify(l)}`;
    assert.ok(shift < 0.05, `the layout shifted by ${shift}; ${what}`);
    const firstLine = await page.$eval('#intro p', (p) => {
      const range = document.createRange();
      range.selectNodeContents(p);
      const r = range.getClientRects()[0];
      return { top: r.top, bottom: r.bottom };
    });
    assert.ok(firstLine.bottom <= viewport.height, `the first line of how to play is off the screen: ${JSON.stringify(firstLine)}; ${what}`);
    assert.ok(l.intro.top >= l.scene.bottom, `the introduction lies over the scene; ${what}`);
    assert.deepEqual(page.problems, []);
    await context.close();
  }
});

// One row of what the screen shows, RGB: a screenshot, read back in the page.
async function screenRow(page, y) {
  const png = await page.screenshot({ encoding: 'base64' });
  return page.evaluate(async (png, y) => {
    const picture = new Image();
    picture.src = `data:image/png;base64,${png}`;
    await picture.decode();
    const c = document.createElement('canvas');
    [c.width, c.height] = [picture.width, 1];
    const context = c.getContext('2d');
    context.drawImage(picture, 0, -y);
    return Array.from(context.getImageData(0, 0, picture.width, 1).data).filter((_, i) => i % 4 !== 3);
  }, png, y);
}

test('the full screen button puts the game\'s part of the page on the whole screen, the scene by the rule centred on black, and takes it back', async () => {
  const page = await openPage(browser, { width: 1920, height: 1080 });
  await play(page, server.url);
  await page.keyboard.press('KeyX');
  const button = await page.$('#fullscreen');
  const label = () => button.evaluate((b) => b.textContent.trim());
  assert.equal(await label(), 'full screen');
  await button.click();
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', { timeout: deadline });
  // The label changes on fullscreenchange, which the browser sends at its
  // next display frame, after the element is the full screen one.
  assert.equal(await waitForValue(label, 'leave full screen'), 'leave full screen');
  // Above the button's row the screen has room for 1.43 times the scene:
  // blocks of 1 would leave much of it unused, so the scene is smooth.
  const scale = Math.min(1920 / width, (1080 - 48) / height);
  const p = await waitForFit(page, 'Math.abs(box.width - arg) < 1 && looks.pixel(30, 200).join() === "0,0,255"', width * scale);
  assert.ok(p.left <= 1 && p.width - p.right <= 1 && p.top <= 1 && p.height - p.bottom <= 1, `not smooth: ${JSON.stringify(p)}`);
  assert.ok(Math.abs(2 * p.box.left + p.box.width - 1920) <= 1, `not centred: ${JSON.stringify(p.box)}`);
  // What the screen shows through the sky's row: black, the sky (clear of
  // the scene's dark outline), black. The screen shows the canvas's new
  // frame at a display frame after the canvas has it: looked at until then.
  const y = Math.round(p.box.top + 200 * scale);
  const [left, right] = [Math.floor(p.box.left), Math.ceil(p.box.left + p.box.width)];
  const wrong = await readUntil(async () => {
    const line = await screenRow(page, y);
    const at = (x) => line.slice(3 * x, 3 * x + 3).join();
    return [[0, '0,0,0'], [left - 1, '0,0,0'], [left + 8, '0,0,255'], [960, '0,0,255'], [right - 9, '0,0,255'], [right, '0,0,0'], [1919, '0,0,0']]
      .filter(([x, colour]) => at(x) !== colour).map(([x, colour]) => `${x}: ${at(x)}, not ${colour}`);
  }, (wrong) => wrong.length === 0);
  assert.deepEqual(wrong, [], `the screen's row ${y}`);
  await button.click();
  await page.waitForFunction(() => !document.fullscreenElement, { timeout: deadline });
  assert.equal(await waitForValue(label, 'full screen'), 'full screen');
  await waitForFit(page);
  // The keys are still the game's. (Shown smooth, the whole hull's colours
  // may blend at its ends: its left edge is read.)
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.hullLeft() > 0 && looks.hullLeft()');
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
    { name: 'a host without the isolation headers: the service worker stands in', url: () => bareServer.url, plays: 'threads' },
    { name: 'served as the file\'s sentence says, by python3 -m http.server', url: () => python.url, plays: 'threads' },
    { name: 'the WebAssembly sent as application/octet-stream', url: () => octetServer.url, plays: 'threads' },
    { name: 'a host without the headers, no service worker: the game without threads', url: () => bareServer.url,
      prepare: (page) => page.evaluateOnNewDocument(() => { delete Navigator.prototype.serviceWorker; }), plays: 'one-thread' },
    // kelvaro.html, the game in one file, is beside it: a link to it.
    { name: 'opened as a file', url: () => pathToFileURL(path.join(site, 'index.html')).href, link: 'kelvaro.html',
      says: /^This page was opened as a file.*kelvaro\.html, the whole game in one file beside it, plays opened as a file\. .*any static web server, for example python3 -m http\.server 8000 run in this folder/ },
    { name: 'a browser without WebAssembly threads: the game without them', url: () => server.url,
      prepare: (page) => page.evaluateOnNewDocument(() => {
        const Memory = WebAssembly.Memory;
        WebAssembly.Memory = function(descriptor) {
          if (descriptor.shared) throw new TypeError('shared memory is not supported');
          return new Memory(descriptor);
        };
      }), plays: 'one-thread' },
    { name: 'a browser without WebAssembly', url: () => server.url,
      prepare: (page) => page.evaluateOnNewDocument(() => { delete window.WebAssembly; }),
      says: /^WebAssembly, which the game is made of, is turned off in this browser .*: allow it for this page, or open the game in another browser\.$/ },
    { name: 'the game\'s files missing on the host', url: () => server.url,
      prepare: async (page) => {
        await page.setRequestInterception(true);
        page.on('request', (r) => (r.url().endsWith('.wasm') ? r.respond({ status: 404, body: 'not found' }) : r.continue()));
      }, says: /^The game could not be loaded: kelvaro\.wasm is missing on this host \(404\)\. Reload the page to try again\.$/, failing: true },
    { name: 'an error page in the WebAssembly\'s place', url: () => server.url,
      prepare: async (page) => {
        await page.setRequestInterception(true);
        page.on('request', (r) => (r.url().endsWith('.wasm') ? r.respond({ status: 200, contentType: 'text/html', body: '<!DOCTYPE html><p>Oops</p>' }) : r.continue()));
      }, says: /^The game could not be loaded: kelvaro\.wasm is not WebAssembly \(this host sent text\/html in its place\)\. Reload/ },
    { name: 'page.js missing on the host', url: () => noPageScript.url,
      says: /^The page's script, page\.js, could not be loaded from this host: reload the page to try again\.$/, failing: true },
    // Waits shorter than the page's own, so that the test's deadline tells
    // which of them ended it.
    { name: 'the WebAssembly\'s download never ends', url: () => stalledWasm.url, waits: { total: 2000, afterFiles: 2 * deadline },
      says: /^Kelvaro waited 2 seconds for kelvaro\.wasm from this host, and the download did not end: check the connection, then reload the page\.$/ },
    { name: 'the files all come, the title picture never', url: () => idleWorker.url, waits: { total: 2 * deadline, afterFiles: 2000 },
      says: /^Kelvaro's files came, but the game did not show its title picture within 2 seconds of them: reload the page/ },
    { name: 'JavaScript turned off', url: () => server.url, prepare: (page) => page.setJavaScriptEnabled(false),
      noscript: /needs JavaScript/ },
  ];
  for (const c of cases) {
    const context = await browser.createBrowserContext();  // a fresh profile: no service worker from before
    const page = await openPage(context, { width: 1366, height: 657 });
    if (c.prepare) await c.prepare(page);
    if (c.waits) await page.evaluateOnNewDocument((waits) => { window.KelvaroWaits = waits; }, c.waits);
    await page.goto(c.url());
    if (c.plays) {
      await page.waitForSelector('body.playing', { timeout: deadline }).catch(async (e) => {
        assert.fail(`${c.name}: ${e.message}: ${await page.$eval('#message', (m) => m.textContent)}`);
      });
      assert.equal(await page.evaluate(() => KelvaroBuild), c.plays, c.name);
    } else if (c.noscript) {
      assert.match(await page.evaluate(() => document.body.innerText), c.noscript, c.name);
      assert.equal(await page.$eval('body', (b) => b.classList.contains('playing')), false, c.name);
    } else {
      await page.waitForSelector('#message:not([hidden])', { timeout: deadline }).catch((e) => assert.fail(`${c.name}: ${e.message}`));
      const shown = await page.$eval('#message', (m) => ({ text: m.textContent, canvasHidden: document.getElementById('game').hidden }));
      assert.match(shown.text, c.says, c.name);
      assert.doesNotMatch(shown.text, /scripts\//, c.name);
      assert.equal(shown.canvasHidden, true, c.name);
      if (c.link) {
        const link = () => page.$eval('#message', (m) => m.querySelector('a')?.getAttribute('href') ?? null);
        assert.equal(await waitForValue(link, c.link), c.link, c.name);
      }
      // Wholly in the window, and in a small one a scroll away at most.
      const box = () => page.$eval('#message', (m) => { const r = m.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; });
      const window = { width: 1366, height: 657 };
      assert.ok(inside(await box(), window), `${c.name}: ${JSON.stringify(await box())}`);
      await page.setViewport({ width: 320, height: 200 });
      // The page lays itself out again on the window's resize event, which
      // the browser sends at its next display frame.
      const reaches = (reach) => reach.top >= -0.5 && reach.bottom <= reach.page + 0.5 && reach.left >= -0.5 && reach.right <= 320.5;
      const reach = await readUntil(() => page.$eval('#message', (m) => {
        m.scrollIntoView({ block: 'start' });
        const r = m.getBoundingClientRect();
        return { top: r.top, left: r.left, right: r.right, bottom: r.bottom + scrollY, page: document.scrollingElement.scrollHeight };
      }), reaches);
      assert.ok(reaches(reach), `${c.name} at 320 x 200: ${JSON.stringify(reach)}`);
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
