// The game plays wherever it is opened: on its own isolated site with its
// threads; and with the one-thread build where the page cannot be isolated:
// a plain http:// host under a name, WebKit without SharedArrayBuffer, a
// frame of another site's page that sends no isolation headers, and
// kelvaro.html opened from the disk in each browser. In every case the
// title shows, a key takes it away, 6 steers by 10, 5 drops a bomb, the
// help opens and closes, and a submarine crosses at its pace. The portals'
// frames show the game from the portal's zip, unpacked, as a portal serves
// it. The one file fetches nothing, and names nothing outside itself.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { launch, startServer, openPage, openFrame, portalPage, installLooks, playSteps, submarineCrosses, puppeteerPlayer,
         root, site, deadline } from './browser.mjs';
import { webkitMissing, startXvfb, startWebKit, webkitPlayer } from './webdriver.mjs';

const onePage = path.join(root, 'build-web/kelvaro.html');
const oneFileUrl = pathToFileURL(onePage).href;
const version = fs.readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8').match(/^project\(kelvaro VERSION ([0-9.]+)/m)[1];
const zip = path.join(root, `build-web/kelvaro-${version}-html5.zip`);
const firefoxBinary = process.env.FIREFOX || '/usr/bin/firefox-esr';
const noFirefox = fs.existsSync(firefoxBinary) ? false : `${firefoxBinary} is not installed`;
const noWebKit = webkitMissing();
const name = 'kelvaro.test';  // a host by name, over plain http://: not a secure page

// The hosts, by name: the site with the isolation headers and without, the
// portal's zip unpacked with them and without, and the portals' pages,
// isolated and not.
const hosts = {};
let unpacked, chromium, firefox, x;
before(async () => {
  unpacked = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvaro-portal-'));
  execFileSync('unzip', ['-q', zip, '-d', unpacked]);
  hosts.game = await startServer(site);
  hosts.bareGame = await startServer(site, { isolation: false });
  // The portal's copy: with the isolation a portal's SharedArrayBuffer
  // option gives its frame's files, and without.
  hosts.zipGame = await startServer(unpacked);
  hosts.bareZipGame = await startServer(unpacked, { isolation: false });
  hosts.portal = await startServer(site, { pages: { '/portal.html': portalPage(hosts.zipGame.url, 'cross-origin-isolated; fullscreen') } });
  hosts.barePortal = await startServer(site, { isolation: false, pages: { '/portal.html': portalPage(hosts.bareZipGame.url, 'fullscreen') } });
  chromium = await launch([`--host-resolver-rules=MAP ${name} 127.0.0.1`]);
  if (!noFirefox) firefox = await puppeteer.launch({ browser: 'firefox', executablePath: firefoxBinary, headless: true, protocol: 'webDriverBiDi' });
  if (!noWebKit) x = await startXvfb();
});
after(async () => {
  await chromium?.close();
  await firefox?.close();
  x?.close();
  for (const server of Object.values(hosts)) await server.close();
  if (unpacked) fs.rmSync(unpacked, { recursive: true, force: true });
});

// Where the game is opened: `url` (a page of its own, or the portal's
// page with the game's frame in it), the host of the game's files, and
// whether it is in a frame.
const own = (server, host = '127.0.0.1') => ({ url: () => `http://${host}:${hosts[server].port}/`, host: () => hosts[server] });
// The portal's page on localhost, another site than the game's 127.0.0.1;
// Firefox's on 127.0.0.1, another port: its driver's keys reach no frame
// of another site.
const inFrame = (portal, server, host = 'localhost') =>
  ({ url: () => `http://${host}:${hosts[portal].port}/portal.html`, host: () => hosts[server], frame: true });
const oneFile = { url: () => oneFileUrl, host: () => null };

const cases = [
  { browser: 'Chromium', where: 'its own isolated site', at: own('game'), build: 'threads', keptOffline: true },
  { browser: 'Chromium', where: 'a portal\'s isolated page, in a cross-origin frame', at: inFrame('portal', 'zipGame'), build: 'threads' },
  { browser: 'Firefox', where: 'a portal\'s isolated page, in a cross-origin frame', at: inFrame('portal', 'zipGame', '127.0.0.1'), build: 'threads' },
  { browser: 'WebKit', where: 'a portal\'s isolated page, in a cross-origin frame', at: inFrame('portal', 'zipGame'), build: 'threads' },
  // Chromium says in the console that it ignores the headers there.
  { browser: 'Chromium', where: `a plain http:// host under a name, ${name}, with the isolation headers`, at: own('game', name), build: 'one-thread',
    browserSays: /^console error: The Cross-Origin-Opener-Policy header has been ignored, because the URL's origin was untrustworthy/ },
  { browser: 'Chromium', where: `a plain http:// host under a name, ${name}, without the headers`, at: own('bareGame', name), build: 'one-thread' },
  { browser: 'WebKit', threads: false, where: 'its own isolated site, without SharedArrayBuffer', at: own('game'), build: 'one-thread' },
  { browser: 'Chromium', where: 'a portal\'s page without isolation headers, in a cross-origin frame', at: inFrame('barePortal', 'bareZipGame'), build: 'one-thread' },
  { browser: 'Firefox', where: 'a portal\'s page without isolation headers, in a cross-origin frame', at: inFrame('barePortal', 'bareZipGame', '127.0.0.1'), build: 'one-thread' },
  { browser: 'WebKit', where: 'a portal\'s page without isolation headers, in a cross-origin frame', at: inFrame('barePortal', 'bareZipGame'), build: 'one-thread' },
  { browser: 'Chromium', where: 'kelvaro.html opened from the disk', at: oneFile, build: 'one file' },
  { browser: 'Firefox', where: 'kelvaro.html opened from the disk', at: oneFile, build: 'one file' },
  { browser: 'WebKit', where: 'kelvaro.html opened from the disk', at: oneFile, build: 'one file' },
];

// The game shown: its first frame, or the sentence that says why not.
const shown = "document.body.classList.contains('playing') || document.body.classList.contains('stopped')";
const said = "document.getElementById('message').hidden || document.getElementById('message').textContent";
const firstFrameAt = "performance.timeOrigin + performance.getEntriesByName('kelvaro-first-frame')[0].startTime";
const fetched = "performance.getEntriesByType('resource').map((e) => e.name)";

// Which build the game's host sent from `since` until the first frame (the
// service worker, which fetches every file of the site, starts after it).
function buildServed(server, since, until) {
  const early = new Set(server.served.filter((s) => s.at >= since && s.at < until).map((s) => s.path));
  const threads = early.has('/kelvaro.wasm'), oneThread = early.has('/kelvaro-one-thread.wasm');
  if (threads !== oneThread) return threads ? 'threads' : 'one-thread';
  return `both or neither: ${[...early].join(' ')}`;
}

// Opens the case's page in `browser` and hands back the player of the game.
async function openPuppeteer(browser, c) {
  // Chromium: a fresh profile, no service worker or copy from another case.
  // (Firefox's cases register none, and its own fresh profiles' windows
  // do not get the keys.)
  const context = browser === chromium ? await browser.createBrowserContext() : null;
  const page = await openPage(context || browser);
  // The service workers the page (and its frame) registers.
  await page.evaluateOnNewDocument(() => {
    window.registered = [];
    if (!window.ServiceWorkerContainer) return;  // not a secure page
    const register = ServiceWorkerContainer.prototype.register;
    ServiceWorkerContainer.prototype.register = function(...args) {
      registered.push(String(args[0]));
      return register.apply(this, args);
    };
  });
  const frame = c.at.frame ? await openFrame(page, c.at.host().url, c.at.url()) : null;
  if (!frame) await page.goto(c.at.url());
  const player = puppeteerPlayer(page, frame);
  await player.waitFor(shown);
  return { player, problems: () => page.problems, close: () => (context || page).close() };
}

async function openWebKit(c) {
  const webkit = await startWebKit(x.display, { threads: c.threads !== false });
  try {
    await webkit.go(c.at.url());
    let frameBox = null;
    if (c.at.frame) {
      frameBox = await webkit.waitFor("document.querySelector('iframe') && document.querySelector('iframe').getBoundingClientRect().toJSON()");
      await webkit.frame(0);
    }
    await webkit.waitFor(shown);
    await webkit.run(`(${installLooks})();`);
    return { player: webkitPlayer(webkit, frameBox), problems: () => [], close: () => webkit.close() };
  } catch (e) {
    await webkit.close();
    throw e;
  }
}

for (const c of cases) {
  const missing = c.browser === 'Firefox' ? noFirefox : c.browser === 'WebKit' ? noWebKit : false;
  test(`${c.browser}, ${c.where}: the ${c.build} build plays`, { skip: missing }, async () => {
    const since = Date.now();
    const opened = c.browser === 'WebKit' ? await openWebKit(c) : await openPuppeteer(c.browser === 'Firefox' ? firefox : chromium, c);
    try {
      const { player } = opened;
      assert.equal(await player.value(said), true, 'the page said why the game cannot play');
      const server = c.at.host();
      if (server) assert.equal(buildServed(server, since, await player.value(firstFrameAt)), c.build);
      else assert.deepEqual((await player.value(fetched)).filter((url) => !/^(data|blob):/.test(url)), [], 'the one file fetched');
      await playSteps(player);
      await submarineCrosses(player);
      // The service worker keeps the game's own site for offline play once
      // the title has shown; in another site's frame, none.
      if (c.browser !== 'WebKit') {
        const worker = c.keptOffline ? ['service-worker.js'] : [];
        assert.deepEqual(await player.waitFor('registered.length === arg.length && registered', worker), worker);
      }
      assert.deepEqual(opened.problems().filter((p) => !c.browserSays?.test(p)), []);
    } finally {
      await opened.close();
    }
  });
}

// Every src and href of the page's markup (outside its scripts and its
// stylesheet) and every url() of its stylesheet.
function references(html) {
  const markup = html.replace(/<script\b[^>]*>[^]*?<\/script>/gi, '').replace(/<style\b[^>]*>([^]*?)<\/style>/gi, '');
  const styles = [...html.matchAll(/<style\b[^>]*>([^]*?)<\/style>/gi)].map((m) => m[1]).join('\n');
  return [...markup.matchAll(/\b(?:src|href)\s*=\s*["']?([^"'\s>]*)/gi), ...styles.matchAll(/url\(\s*["']?([^"')\s]*)/gi)].map((m) => m[1]);
}

test('kelvaro.html names nothing outside itself: every src and href is a data: URL or a place in the page', () => {
  const html = fs.readFileSync(onePage, 'utf8');
  const outside = references(html).filter((ref) => !/^(data:|#)/.test(ref));
  assert.deepEqual(outside, []);
  // What the page's own markup should hold, all of it: its icon.
  assert.match(html, /<link rel="icon" type="image\/png" href="data:image\/png;base64,/);
  assert.doesNotMatch(html, /<link rel="(stylesheet|manifest)"/);
});

test('the portal\'s zip holds the site at its root, both builds, and no compressed copies, _headers or service worker', () => {
  const names = execFileSync('unzip', ['-Z1', zip], { encoding: 'utf8' }).trim().split('\n').sort();
  for (const file of ['index.html', 'page.js', 'page.css', 'kelvaro.js', 'kelvaro.wasm', 'kelvaro.worker.js',
                      'kelvaro-one-thread.js', 'kelvaro-one-thread.wasm', 'kelvaro.html', 'favicon.png', 'manifest.webmanifest'])
    assert.ok(names.includes(file), `${file} in ${names.join(' ')}`);
  assert.deepEqual(names.filter((n) => /\.(gz|br)$|^_headers$|^service-worker\.js$|\//.test(n)), []);
});
