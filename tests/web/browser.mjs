// What the browser tests share: the built site on a local server, Debian's
// Chromium driven by puppeteer-core, and looks at the canvas's pixels from
// the page around the game. Every wait has a deadline and reads again
// until it holds, on each display frame.
import puppeteer from 'puppeteer-core';
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { startServer } from './server.mjs';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = process.env.KELVARO_SITE || path.join(root, 'build-web/site');
// The same site with a copy of the game whose workers cannot start threads
// (tests/web/CMakeLists.txt; scripts/web.sh --test builds it).
export const failingSite = `${site}-failing-threads`;
export const width = 1073, height = 721;
// Deadlines are generous: the machine may be busy with other work.
export const deadline = 20000;

export const colors = {
  sky: [0, 0, 255], sea: [0, 255, 255], hull: [192, 220, 192], silver: [192, 192, 192],
  black: [0, 0, 0], red: [255, 0, 0], yellow: [255, 255, 0],
};

// `args`: more of Chromium's switches.
export async function launch(args = []) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--mute-audio', '--no-first-run', ...args],
  });
}

export { startServer };

// Looks at the canvas from the page around the game, installed in every
// page before it loads: the tests' eyes, not part of the game.
export function installLooks() {
  const W = 1073, H = 721;  // the scene
  const same = (d, i, c) => d[i] === c[0] && d[i + 1] === c[1] && d[i + 2] === c[2];
  // The picture the game last painted on the canvas: its size in pixels and
  // where the scene lies in it (before the first, the scene at its own size).
  const picture = () => {
    const p = window.KelvaroPicture && window.KelvaroPicture();
    return p && p.width > 0 ? p : { width: W, height: H, left: 0, top: 0, right: W, bottom: H };
  };
  // The canvas as shown, copied into a canvas of the test's own (the game's
  // may belong to a worker): `w` x `h` pixels from a rectangle of it.
  const scratch = document.createElement('canvas');
  const copy = (x, y, sw, sh, w, h) => {
    scratch.width = w;
    scratch.height = h;
    const context = scratch.getContext('2d', { willReadFrequently: true });
    context.imageSmoothingEnabled = false;
    context.drawImage(document.getElementById('game'), x, y, sw, sh, 0, 0, w, h);
    return context.getImageData(0, 0, w, h).data;
  };
  // Scene pixels, each read at the canvas pixel under its centre: exactly
  // the scene's where it is shown in whole blocks.
  const pixels = (x, y, w, h) => {
    const p = picture(), sx = (p.right - p.left) / W, sy = (p.bottom - p.top) / H;
    return copy(p.left + x * sx, p.top + y * sy, w * sx, h * sy, w, h);
  };
  const row = (y, from = 0, to = W) => pixels(from, y, to - from, 1);
  const column = (x, from, to) => pixels(x, from, 1, to - from);
  // The hull's left edge on the row through it, `r`: the first pixel inside
  // the sky's outline that is not sky. Shown smooth, the scene's second
  // column may carry some of the outline beside it.
  const hullLeftOf = (r) => {
    const p = picture(), crisp = (p.right - p.left) % W === 0;
    for (let x = crisp ? 1 : 2; x < W - 1; ++x) if (!same(r, 4 * x, [0, 0, 255])) return x;
    return -1;
  };
  window.looks = {
    picture,
    // The canvas's own pixels, RGBA, in a rectangle of it (all by default).
    canvas: (x = 0, y = 0, w = 0, h = 0) => {
      const p = picture();
      w = w || p.width;
      h = h || p.height;
      return Array.from(copy(x, y, w, h, w, h));
    },
    // The scene shown in whole blocks, where a scene pixel's place is exact.
    crisp: () => {
      const p = picture();
      return (p.right - p.left) % W === 0 && (p.bottom - p.top) % H === 0;
    },
    pixel: (x, y) => Array.from(row(y, x, x + 1).slice(0, 3)),
    // The hull's left edge: the first pixel of the row through it, inside
    // the sky's outline, that is not sky.
    hullLeft: () => hullLeftOf(row(350)),
    // The hull's left edge once the ship is shown whole on that row (the
    // hull's colour all along it, 137 pixels, and the sky after it), else 0.
    // As the title goes, a look can catch the sea already shown and the
    // hull not yet where it stands: its edge read there would be wrong.
    ship: () => {
      const r = row(350), x = hullLeftOf(r);
      if (x < 1) return 0;
      for (let i = x + 2; i <= x + 134 && i < W; ++i) if (!same(r, 4 * i, [192, 220, 192])) return 0;
      return x + 139 >= W - 1 || same(r, 4 * (x + 139), [0, 0, 255]) ? x : 0;
    },
    // The top of the first black thing in the sea below `x`.
    blackBelow: (x) => {
      const c = column(x, 361, 720);
      for (let y = 0; y < 359; ++y) if (same(c, 4 * y, [0, 0, 0])) return 361 + y;
      return -1;
    },
    // The first x from `from` to `to` with something black in the sea below it, or -1.
    blackInSea: (from, to) => {
      [from, to] = [Math.max(1, from), Math.min(W - 1, to)];
      if (to <= from) return -1;
      const sea = pixels(from, 361, to - from, 359);
      for (let i = 0; i < sea.length; i += 4) if (same(sea, i, [0, 0, 0])) return from + (i / 4) % (to - from);
      return -1;
    },
    // The first x on row `y` from `from` on with the colour `color`.
    find: (y, color, from = 0, to = 1073) => {
      const r = row(y, from, to);
      for (let x = 0; x < to - from; ++x) if (same(r, 4 * x, color)) return from + x;
      return -1;
    },
  };
}

// A page that records its errors; `problems` must stay empty. By default
// a window with room for the scene at its own size, its button's row and
// the introduction's first lines under them.
export async function openPage(browser, viewport = { width: 1200, height: 860 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(installLooks);
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') page.problems.push(`console error: ${m.text()}`);
  });
  return page;
}

// Opens the game and waits for its first frame on the canvas.
export async function play(page, url) {
  await page.goto(url);
  await page.waitForSelector('body.playing', { timeout: deadline });
}

// Waits until `expression` (in the page, with `looks` and `arg`) is truthy;
// returns its value.
export async function waitFor(page, expression, arg = null, timeout = deadline) {
  const handle = await page.waitForFunction(
    (expression, arg) => new Function('arg', `return (${expression});`)(arg),
    { polling: 'raf', timeout }, expression, arg);
  return handle.jsonValue();
}

// Reads `read()` (a look at the page from here) again and again until
// `holds` holds for what it gave, or the deadline passes; returns the last
// value read either way, for the caller's assertion to check and, on the
// deadline, to report. For what the page sets after the thing waited for:
// a label changed on an event, pixels a later frame shows.
export async function readUntil(read, holds, timeout = deadline) {
  for (const end = Date.now() + timeout; ;) {
    const value = await read();
    if (holds(value) || Date.now() > end) return value;
    await sleep(20);
  }
}

// Reads `read()` until it gives `expected` (deeply equal), or the deadline
// passes; returns the last value read.
export const waitForValue = (read, expected, timeout = deadline) =>
  readUntil(read, (value) => isDeepStrictEqual(value, expected), timeout);

export const hullLeft = (page) => page.evaluate(() => looks.hullLeft());
// The hull's left edge is at `arg`: exactly where the scene is shown in
// whole blocks, within a pixel where it is scaled smoothly (a small window).
export const hullAt = 'Math.abs(looks.hullLeft() - arg) <= (looks.crisp() ? 0 : 1)';
export const waitForHullAt = (page, x) => waitFor(page, hullAt, x);
// The hull's left edge once it has stood still longer than a repeat takes:
// a step on its way to the canvas has arrived.
export const stoodStill = (page) => waitFor(page, `(() => {
  const x = looks.hullLeft(), now = performance.now();
  if (x !== window.lastHull) [window.lastHull, window.lastMove] = [x, now];
  return now - window.lastMove > 300 && x;
})()`);

// Waits until the game has fitted the scene to the canvas's box: the
// picture it painted has the box's device pixels and the canvas shows it,
// and `expression` (with `p`, the picture, `box`, the canvas's box in CSS
// pixels, `ratio` and `arg`) holds. Returns the picture with its box and ratio.
export async function waitForFit(page, expression = 'true', arg = null) {
  return waitFor(page, `(() => {
    const c = document.getElementById('game'), r = c.getBoundingClientRect(), p = looks.picture(), ratio = devicePixelRatio;
    const box = { left: r.left, top: r.top, width: r.width, height: r.height };
    const fitted = Math.abs(r.width * ratio - p.width) < 1 && Math.abs(r.height * ratio - p.height) < 1 &&
                   c.width === p.width && c.height === p.height;
    return fitted && (${expression}) && { ...p, box, ratio };
  })()`, arg);
}

// The text of the box on top (undefined while none is open), and a wait
// until it is `text`.
export const boxText = (page) => page.evaluate(() => document.querySelector('dialog[open] p')?.textContent);
export const waitForBox = (page, text) => page.waitForFunction(
  (text) => document.querySelector('dialog[open] p')?.textContent === text, { timeout: deadline, polling: 'raf' }, text);

// The point of the page over the centre of a scene pixel, where the game
// shows the scene on the canvas: to click it.
export async function sceneToPage(page, x, y) {
  const { box, p } = await page.evaluate(() => {
    const r = document.getElementById('game').getBoundingClientRect();
    return { box: { left: r.left, top: r.top, width: r.width, height: r.height }, p: looks.picture() };
  });
  const pictureX = p.left + (x + 0.5) * (p.right - p.left) / width, pictureY = p.top + (y + 0.5) * (p.bottom - p.top) / height;
  return { x: box.left + pictureX * box.width / p.width, y: box.top + pictureY * box.height / p.height };
}

// The largest difference, in any channel of any pixel, between the title
// picture on the canvas and the game's title JPEG as this browser decodes
// it itself, once the scene is shown in blocks of one pixel. The game tells
// the picture's place as it paints it, and the canvas shows it at a later
// display frame: the canvas is looked at again until it shows no
// difference, or the deadline passes.
export async function titleDifference(page) {
  await waitFor(page, 'looks.crisp() && looks.picture().right - looks.picture().left === 1073');
  const jpeg = fs.readFileSync(path.join(root, 'assets/title.jpg')).toString('base64');
  return readUntil(() => page.evaluate(async (jpeg) => {
    const bytes = Uint8Array.from(atob(jpeg), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const p = looks.picture(), w = p.right - p.left, h = p.bottom - p.top;
    const context = new OffscreenCanvas(w, h).getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const want = context.getImageData(0, 0, w, h).data, got = looks.canvas(p.left, p.top, w, h);
    let most = 0;
    for (let i = 0; i < want.length; i += 4)
      for (let k = 0; k < 3; ++k) most = Math.max(most, Math.abs(want[i + k] - got[i + k]));
    return most;
  }, jpeg), (most) => most === 0);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- The game in a frame of another site's page, as a game portal shows it

// A portal's page with the game at `game` in a frame; `allow`: what the
// frame may do; `sandbox`, if given, the frame's sandbox attribute.
export const portalPage = (game, allow, sandbox) => `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>A game portal</title><link rel="icon" href="data:,">
<style>body { margin: 0; padding: 20px 30px; } iframe { border: 0; width: 1100px; height: 800px; display: block; }</style></head>
<body><p>Another site's page, a game in a frame below.</p><iframe src="${game}" allow="${allow}"${sandbox === undefined ? '' : ` sandbox="${sandbox}"`}></iframe></body></html>`;

// The portal's page at `url` opened, and the frame of the game at `game`
// in it once the game's page has started or said why it cannot.
export async function openFrame(page, game, url) {
  await page.goto(url);
  let frame;
  for (const end = Date.now() + deadline; !frame && Date.now() < end; await sleep(20))
    frame = page.frames().find((f) => f !== page.mainFrame() && f.url().startsWith(game));
  if (!frame) throw new Error(`no frame of ${game} came in ${url}`);
  await frame.waitForSelector('body.playing, #message:not([hidden])', { timeout: deadline });
  return frame;
}

// The portal page's point over a scene pixel of the game in its frame.
export async function frameToPage(page, frame, x, y) {
  const at = await sceneToPage(frame, x, y);
  const box = await (await page.$('iframe')).boundingBox();
  return { x: box.x + at.x, y: box.y + at.y };
}

// The game played as a person plays it, through `player` (one of a
// browser's: puppeteerPlayer here, webkitPlayer in webdriver.mjs): a
// click on the game's sea gives it the keys where it is in a frame, then a
// key takes the title away, 6 steers by 10, 5 drops a bomb that sinks,
// the help opens both boxes and closes, and 4 steers back.
export async function playSteps(player) {
  await player.click(500, 600);
  await player.press('x');
  const ship = await player.waitFor('looks.pixel(30, 600).join() === "0,255,255" && looks.ship()')
    .catch(() => { throw new Error('a key after a click on the game did not take the title away'); });
  await player.press('6');
  await player.waitFor(hullAt, ship + 10);
  await player.press('5');
  const dropped = await player.waitFor('looks.blackBelow(arg) > 0 && looks.blackBelow(arg)', ship + 75);
  await player.waitFor('looks.blackBelow(arg.x) >= arg.from + 6', { x: ship + 75, from: dropped });
  await player.click(264 + 36, 48 + 16);
  const box = "document.querySelector('dialog[open]') && document.querySelector('dialog[open] p').textContent";
  await player.waitFor(`${box} === arg`, 'Use Keys 4 and 6 to Move');
  await player.press('Enter');
  await player.waitFor(`${box} === arg`, 'Use Key 5 to Drop a Bomb');
  await player.press('Escape');
  await player.waitFor("!document.querySelector('dialog')");
  await player.press('4');
  await player.waitFor(hullAt, ship);
}

// The first submarine's lane where it comes in: silver at the sea's right end.
export const lane = 'looks.find(385, [192, 192, 192], 900) >= 0 && looks.find(385, [192, 192, 192], 900)';

// A submarine comes in, about 6 s after the page's start at the soonest,
// crosses right to left a step of 6 pixels at a time, and goes past the
// left edge.
export async function submarineCrosses(player) {
  const [cameAt, since] = await player.waitFor(`(${lane}) && [${lane}, performance.now()]`, null, deadline + 6000);
  assert.ok(since >= 5900, `a submarine came ${since} ms after the page's start`);
  // Any later look while it is in the sea: a frame's looks may come slowly.
  const later = await player.waitFor('looks.find(385, [192, 192, 192]) >= 0 && looks.find(385, [192, 192, 192]) < arg - 5 && looks.find(385, [192, 192, 192])', cameAt);
  // Where the scene is scaled smoothly, a place is read within a pixel.
  const off = (cameAt - later) % 6, slack = (await player.value('looks.crisp()')) ? 0 : 1;
  assert.ok(Math.min(off, 6 - off) <= slack, `from ${cameAt} to ${later}`);
  await player.waitFor('looks.find(385, [192, 192, 192]) < 0');
}

// puppeteer's keys for the steps' names.
const puppeteerKeys = { x: 'KeyX', 4: 'Digit4', 5: 'Digit5', 6: 'Digit6', Enter: 'Enter', Escape: 'Escape' };

// The game on `page`, or in its frame `frame`, played from the page.
export function puppeteerPlayer(page, frame = null) {
  const target = frame || page;
  return {
    waitFor: (expression, arg, timeout) => waitFor(target, expression, arg, timeout),
    value: (expression) => target.evaluate(expression),
    press: (name) => page.keyboard.press(puppeteerKeys[name]),
    async click(sceneX, sceneY) {
      const at = frame ? await frameToPage(page, frame, sceneX, sceneY) : await sceneToPage(page, sceneX, sceneY);
      await page.mouse.click(at.x, at.y);
    },
  };
}

// The game in its frame played from the portal's page, which has the keys.
export const playInFrame = (page, frame) => playSteps(puppeteerPlayer(page, frame));

// The usual test file's set-up: one Chromium and one host of the site for
// all its tests, handed to `use` before they run and closed after them.
export function withBrowserAndSite(use) {
  let browser, server;
  before(async () => {
    server = await startServer(site);
    browser = await launch();
    use(browser, server);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
}
