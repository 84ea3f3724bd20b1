// What the tests of the site's versions share: an aged copy of the site,
// its next build, the copies the service worker keeps, and a visit to each
// version in turn.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { startServer, openPage, play, waitFor, waitForHullAt, site, deadline } from './browser.mjs';

// Waits until this version's service worker is active, keeping every
// file; returns the names of the copies kept.
export async function keptForOffline(page) {
  return page.evaluate(async (deadline) => {
    let timer;
    const late = new Promise((_, fail) => { timer = setTimeout(() => fail(new Error(`no service worker active after ${deadline} ms`)), deadline); });
    try {
      await Promise.race([navigator.serviceWorker.ready, late]);
    } finally {
      clearTimeout(timer);
    }
    return caches.keys();
  }, deadline);
}

// A game past its title picture, steered once.
export async function plays(page, url) {
  await play(page, url);
  assert.equal(await page.evaluate(() => crossOriginIsolated), true);
  await page.keyboard.press('KeyX');
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
  await page.keyboard.press('Digit6');
  await waitForHullAt(page, ship + 10);
}

// A copy of the site whose files are a day old: a browser keeps such files
// for hours by its own guess where the host sends only Last-Modified.
export async function agedCopy() {
  const copy = await fs.mkdtemp(path.join(os.tmpdir(), 'kelvaro-site-'));
  await fs.cp(site, copy, { recursive: true });
  const dayAgo = new Date(Date.now() - 24 * 3600 * 1000);
  for (const name of await fs.readdir(copy)) await fs.utimes(path.join(copy, name), dayAgo, dayAgo);
  return copy;
}

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// The next build in `copy`: another page, and a service worker with its
// digest and another version; no stale compressed copies.
export async function nextVersion(copy) {
  const index = path.join(copy, 'index.html'), worker = path.join(copy, 'service-worker.js');
  const old = await fs.readFile(index, 'utf8');
  const next = old.replace('<h1>Kelvaro</h1>', '<h1>Kelvaro, the next version</h1>');
  await fs.writeFile(index, next);
  await fs.writeFile(worker, (await fs.readFile(worker, 'utf8')).replace(/^const version = .*$/m, "const version = 'next';")
    .replaceAll(sha256(old), sha256(next)));
  for (const name of await fs.readdir(copy)) if (/\.(gz|br)$/.test(name)) await fs.rm(path.join(copy, name));
}

// A visit to the site on a host without the isolation headers, then to
// its next version on the same host: the next one plays, then with the
// host gone too.
export async function newVersionPlays(browser, { lastModifiedOnly }) {
  const copy = await agedCopy();
  const context = await browser.createBrowserContext();
  let server = await startServer(copy, { isolation: false, lastModifiedOnly });
  const { port } = server, url = server.url, host = `Last-Modified only: ${lastModifiedOnly}`;
  try {
    const page = await openPage(context);
    await play(page, url);
    const first = await keptForOffline(page);
    await page.close();
    await nextVersion(copy);

    const again = await openPage(context);
    await play(again, url);
    assert.equal(await again.$eval('h1', (h) => h.textContent), 'Kelvaro, the next version', host);
    // The browser looks for a new service worker at each visit; the new one
    // keeps the new copies and drops the old.
    const kept = await again.evaluate(async (deadline) => {
      for (const end = Date.now() + deadline; ;) {
        const keys = await caches.keys();
        if (keys.join() === 'kelvaro-next' || Date.now() > end) return keys;
        await new Promise((r) => setTimeout(r, 50));
      }
    }, deadline);
    assert.deepEqual(kept, ['kelvaro-next'], `${host}; before: ${first}`);
    await again.close();
    await server.close();
    server = null;

    const offline = await openPage(context);
    await plays(offline, `http://127.0.0.1:${port}/`);
    assert.equal(await offline.$eval('h1', (h) => h.textContent), 'Kelvaro, the next version', host);
    assert.deepEqual(offline.problems, [], host);
    await offline.close();
  } finally {
    await server?.close();
    await context.close();
    await fs.rm(copy, { recursive: true, force: true });
  }
}
