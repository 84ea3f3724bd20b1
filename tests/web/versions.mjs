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

// An aged copy of the site on a host without the isolation headers (and
// `options`), visited once in a fresh profile until its service worker
// keeps it; then `then({ copy, context, server, page, first })`, `first`
// the names of the copies kept.
export async function afterFirstVisit(browser, options, then) {
  const copy = await agedCopy();
  const context = await browser.createBrowserContext();
  const server = await startServer(copy, { isolation: false, ...options });
  try {
    const page = await openPage(context);
    await play(page, server.url);
    const first = await keptForOffline(page);
    await then({ copy, context, server, page, first });
  } finally {
    await server.close();
    await context.close();
    await fs.rm(copy, { recursive: true, force: true });
  }
}

// The next version on the same host is played at the next visit, then with
// the host gone too.
export async function newVersionPlays(browser, { lastModifiedOnly }) {
  await afterFirstVisit(browser, { lastModifiedOnly }, async ({ copy, context, server, page, first }) => {
    const { port } = server, host = `Last-Modified only: ${lastModifiedOnly}`;
    await page.close();
    await nextVersion(copy);

    const again = await openPage(context);
    await play(again, server.url);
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

    const offline = await openPage(context);
    await plays(offline, `http://127.0.0.1:${port}/`);
    assert.equal(await offline.$eval('h1', (h) => h.textContent), 'Kelvaro, the next version', host);
    assert.deepEqual(offline.problems, [], host);
    await offline.close();
  });
}

// Half an upload: the next version's page and service worker are on the
// host, its WebAssembly not yet. The version kept at the last visit plays,
// all of it, with a line that says why.
export async function halfUploadPlaysOld(browser) {
  await afterFirstVisit(browser, { lastModifiedOnly: true }, async ({ copy, context, server, page, first }) => {
    await page.close();
    await nextVersion(copy);
    server.faults.missing.add('/kelvaro.wasm');

    const again = await openPage(context);
    await plays(again, server.url);
    const shown = await again.evaluate(() => ({ heading: document.querySelector('h1').textContent,
                                                line: document.getElementById('kept-version')?.textContent,
                                                message: document.getElementById('message').hidden, address: location.href }));
    assert.deepEqual(shown, { heading: 'Kelvaro', message: true, address: server.url,
                              line: 'This is Kelvaro as kept at your last visit: a newer version could not be loaded from this host, ' +
                                    'as its kelvaro.wasm is missing on this host (404).' });
    // The new version's half-made copy goes once its install has failed,
    // which may come a moment after the old version shows.
    const kept = await again.evaluate(async (want) => {
      for (const end = Date.now() + 10000; ;) {
        const keys = await caches.keys();
        if (keys.join() === want.join() || Date.now() > end) return keys;
        await new Promise((r) => setTimeout(r, 100));
      }
    }, first);
    assert.deepEqual(kept, first);
    // The browser's own line for the missing file, nothing else.
    assert.deepEqual(again.problems.filter((p) => !/404/.test(p)), []);
    await again.close();
  });
}
