// The site as a host serves it: installable as an app, playing offline
// after one visit, a new version replacing the old one, precompressed
// copies on the wire, and each of the game's files fetched once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, startServer, openPage, play, site, deadline } from './browser.mjs';
import { keptForOffline, plays, nextVersion, afterFirstVisit, newVersionPlays, halfUploadPlaysOld } from './versions.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

test('Chromium finds the site installable: manifest, icons, full screen, sideways', async () => {
  const server = await startServer(site);
  const page = await openPage(browser);
  try {
    await play(page, server.url);
    const cdp = await page.createCDPSession();
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    const parsed = JSON.parse(manifest.data);
    assert.equal(parsed.display, 'fullscreen');
    assert.equal(parsed.orientation, 'landscape');
    assert.deepEqual(parsed.icons.map((i) => `${i.sizes} ${i.purpose}`), ['192x192 any', '512x512 any', '512x512 maskable']);
    // Installability needs a manifest the browser can read and icons it can fetch.
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    assert.deepEqual(page.problems, []);
  } finally {
    await page.close();
    await server.close();
  }
});

test('after one visit the game plays with the host gone, on a host without the isolation headers too', async () => {
  for (const isolation of [true, false]) {
    const context = await browser.createBrowserContext();
    let server = await startServer(site, { isolation });
    const { port } = server;
    try {
      const page = await openPage(context);
      await play(page, server.url);  // on the bare host, after the service worker's one reload
      const kept = await keptForOffline(page);
      assert.equal(kept.length, 1, String(kept));
      await page.close();
      await server.close();
      server = null;
      const offline = await openPage(context);
      await plays(offline, `http://127.0.0.1:${port}/`);
      assert.deepEqual(offline.problems, [], `isolation headers: ${isolation}`);
      await offline.close();
    } finally {
      await server?.close();
      await context.close();
    }
  }
});

test('a new version of the site replaces the old one at the next visit, and then plays offline, on a host that sends only Last-Modified too', async () => {
  for (const lastModifiedOnly of [false, true]) await newVersionPlays(browser, { lastModifiedOnly });
});

test('half an upload, the WebAssembly still missing: the version kept at the last visit plays, all of it, and a line says why', async () => {
  await halfUploadPlaysOld(browser);
});

test('a new service worker on a host that still has another version of a file keeps no copy; the whole old one stays', async () => {
  await afterFirstVisit(browser, { lastModifiedOnly: true }, async ({ copy, page, first }) => {
    // The next build's service worker is up, its page not yet.
    const index = path.join(copy, 'index.html');
    const old = await fs.readFile(index, 'utf8');
    await nextVersion(copy);
    await fs.writeFile(index, old);
    // The new worker installs, and fails, or is active.
    const outcome = await page.evaluate(async (deadline) => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
      const worker = registration.installing;
      if (!worker) return 'no new worker';
      for (const end = Date.now() + deadline; !['redundant', 'activated'].includes(worker.state) && Date.now() < end;)
        await new Promise((r) => setTimeout(r, 50));
      return { state: worker.state, kept: await caches.keys() };
    }, deadline);
    assert.deepEqual(outcome, { state: 'redundant', kept: first });
  });
});

test('the host serves the precompressed copies, and a visit fetches each of the game\'s files once', async () => {
  const server = await startServer(site);
  try {
    // As any client asks: brotli, gzip, or neither; the bytes as they came.
    const get = (name, accept) => new Promise((resolve, reject) => {
      http.get(server.url + name, { headers: { 'Accept-Encoding': accept } }, (response) => {
        const chunks = [];
        response.on('data', (c) => chunks.push(c));
        response.on('end', () => resolve({ headers: response.headers, body: Buffer.concat(chunks) }));
      }).on('error', reject);
    });
    for (const name of ['kelvaro.wasm', 'kelvaro.js', 'index.html']) {
      const plain = await fs.readFile(path.join(site, name));
      for (const [accept, coding, decode] of [['gzip, deflate, br', 'br', zlib.brotliDecompressSync],
                                              ['gzip', 'gzip', zlib.gunzipSync], ['identity', undefined, (b) => b]]) {
        const { headers, body } = await get(name, accept);
        assert.equal(headers['content-encoding'], coding, `${name} for ${accept}`);
        assert.equal(headers.vary, 'Accept-Encoding');
        assert.ok(decode(body).equals(plain), `${name} for ${accept}: not the file`);
        if (coding) assert.ok(body.length < plain.length * 0.6, `${name} as ${coding}: ${body.length} of ${plain.length} bytes`);
      }
    }
    // Chromium's visit: compressed on the wire, and the game's files once
    // each (later asks, by its workers and the service worker, are answered
    // "not modified").
    server.served.length = 0;
    const context = await browser.createBrowserContext();
    const page = await openPage(context);
    const warnings = [];
    page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
    await play(page, server.url);
    // Until the first frame the host hears only the page's own asks, each
    // once: the service worker, which fetches the whole site again as it
    // installs, comes after.
    const firstFrameAt = await page.evaluate(() => performance.timeOrigin + performance.getEntriesByName('kelvaro-first-frame')[0].startTime);
    const early = server.served.filter((s) => s.at < firstFrameAt).map((s) => s.path);
    assert.ok(!early.includes('/service-worker.js'), `before the first frame: ${early.join(' ')}`);
    assert.equal(new Set(early).size, early.length, `before the first frame: ${early.join(' ')}`);
    await keptForOffline(page);
    const wire = await page.evaluate(() => performance.getEntriesByType('resource').concat(performance.getEntriesByType('navigation'))
      .map((e) => ({ name: new URL(e.name).pathname, encoded: e.encodedBodySize, decoded: e.decodedBodySize })));
    const wasm = wire.find((e) => e.name === '/kelvaro.wasm');
    assert.ok(wasm && wasm.encoded < wasm.decoded * 0.6, JSON.stringify(wire));
    const sent = (name) => server.served.filter((s) => s.path === name && s.status === 200);
    for (const name of ['/kelvaro.js', '/kelvaro.wasm', '/kelvaro.worker.js'])
      assert.equal(sent(name).length, 1, `${name}: ${JSON.stringify(server.served)}`);
    assert.ok(sent('/kelvaro.wasm')[0].coding, JSON.stringify(sent('/kelvaro.wasm')));
    assert.deepEqual(warnings.filter((w) => /preload/.test(w)), []);
    assert.deepEqual(page.problems, []);
    await context.close();
  } finally {
    await server.close();
  }
});
