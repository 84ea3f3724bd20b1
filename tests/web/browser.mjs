// What the browser tests share: the built site on a local server, Debian's
// Chromium driven by puppeteer-core, and looks at the canvas's pixels from
// the page around the game. Every wait has a deadline and reads again
// until it holds, on each display frame.
import puppeteer from 'puppeteer-core';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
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

export async function launch() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--mute-audio', '--no-first-run'],
  });
}

export { startServer };

// Looks at the canvas from the page around the game, installed in every
// page before it loads: the tests' eyes, not part of the game.
export function installLooks() {
  const same = (d, i, c) => d[i] === c[0] && d[i + 1] === c[1] && d[i + 2] === c[2];
  // The canvas as shown, copied into a canvas of the test's own (the game's
  // may belong to a worker).
  const scratch = document.createElement('canvas');
  const pixels = (x, y, w, h) => {
    scratch.width = w;
    scratch.height = h;
    const context = scratch.getContext('2d', { willReadFrequently: true });
    context.drawImage(document.getElementById('game'), x, y, w, h, 0, 0, w, h);
    return context.getImageData(0, 0, w, h).data;
  };
  const row = (y, from = 0, to = 1073) => pixels(from, y, to - from, 1);
  const column = (x, from, to) => pixels(x, from, 1, to - from);
  window.looks = {
    pixel: (x, y) => Array.from(row(y, x, x + 1).slice(0, 3)),
    // The hull's left edge: the first pixel of the row through it, inside
    // the sky's outline, that is not sky.
    hullLeft: () => {
      const r = row(350);
      for (let x = 1; x < 1072; ++x) if (!same(r, 4 * x, [0, 0, 255])) return x;
      return -1;
    },
    // The top of the first black thing in the sea below `x`.
    blackBelow: (x) => {
      const c = column(x, 361, 720);
      for (let y = 0; y < 359; ++y) if (same(c, 4 * y, [0, 0, 0])) return 361 + y;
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

// A page that records its errors; `problems` must stay empty.
export async function openPage(browser, viewport = { width: 1200, height: 800 }) {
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

export const hullLeft = (page) => page.evaluate(() => looks.hullLeft());
export const waitForHullAt = (page, x) => waitFor(page, 'looks.hullLeft() === arg', x);

// Where the canvas is on the page, to click a point of the scene.
export async function sceneToPage(page, x, y) {
  const box = await page.evaluate(() => {
    const r = document.getElementById('game').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  return { x: box.left + (x + 0.5) * box.width / width, y: box.top + (y + 0.5) * box.height / height };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
