// The game in WebKit, the engine of Safari and of every browser on iPhones
// and iPads: Debian's MiniBrowser driven over plain WebDriver
// (webdriver.mjs). It plays, the keys steer, a bomb sinks, the help boxes
// open and close, on a host without the isolation headers or sending the
// WebAssembly with another type too, and in a frame of another site's
// isolated page; half an upload plays the version kept at the last visit;
// a page without its script says so in words. (WebKit without
// SharedArrayBuffer plays the one-thread build: anywhere.test.mjs.)
// Skipped where WebKitWebDriver, MiniBrowser or Xvfb is not installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { startServer, installLooks, hullAt, site, portalPage, playSteps } from './browser.mjs';
import { webkitMissing, startXvfb, startWebKit, scenePoint, webkitPlayer, Enter, ArrowLeft, ArrowRight } from './webdriver.mjs';
import { agedCopy, nextVersion } from './versions.mjs';

const missing = webkitMissing();
let server, bareServer, octetServer, noPageScript, portal, x;
before(async () => {
  if (missing) return;
  server = await startServer(site);
  bareServer = await startServer(site, { isolation: false });
  octetServer = await startServer(site, { types: { '.wasm': 'application/octet-stream' } });
  noPageScript = await startServer(site, { missing: ['/page.js'] });
  portal = await startServer(site, { pages: { '/portal.html': portalPage(server.url, 'cross-origin-isolated; fullscreen') } });
  x = await startXvfb();
});
after(async () => {
  await server?.close();
  await bareServer?.close();
  await octetServer?.close();
  await noPageScript?.close();
  await portal?.close();
  x?.close();
});

// Opens the game and waits for its first frame, with the tests' eyes.
async function openGame(webkit, url) {
  await webkit.go(url);
  await gameShown(webkit);
}
async function gameShown(webkit) {
  await webkit.waitFor("document.body.classList.contains('playing') || document.body.classList.contains('stopped')");
  assert.equal(await webkit.run("return document.getElementById('message').hidden && crossOriginIsolated"), true,
               await webkit.run("return document.getElementById('message').textContent"));
  await webkit.run(`(${installLooks})();`);
}

test('WebKit plays it: the title goes, the keys and arrows steer, a bomb sinks, the help boxes open and close', { skip: missing }, async () => {
  const webkit = await startWebKit(x.display);
  try {
    await openGame(webkit, server.url);
    // The title picture first, dark where the scene has its sky and sea.
    await webkit.waitFor('looks.pixel(30, 200).reduce((a, b) => a + b) < 200 && looks.pixel(30, 600).reduce((a, b) => a + b) < 200');
    await webkit.keys('x');
    const ship = await webkit.waitFor('looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
    await webkit.keys('6');
    await webkit.waitFor(hullAt, ship + 10);
    await webkit.keys('4');
    await webkit.waitFor(hullAt, ship);
    await webkit.keys(ArrowRight);
    await webkit.waitFor(hullAt, ship + 10);
    await webkit.keys(ArrowLeft);
    await webkit.waitFor(hullAt, ship);
    await webkit.keys('5');
    const first = await webkit.waitFor('looks.blackBelow(arg) > 0 && looks.blackBelow(arg)', ship + 65);
    await webkit.waitFor('looks.blackBelow(arg.x) >= arg.first + 6', { x: ship + 65, first });

    // "Help Me!" by the mouse: two boxes in turn, each closed by Return.
    // The button's centre where the game shows the scene on the canvas.
    const help = await scenePoint(webkit, 264 + 36, 48 + 16);
    await webkit.click(help.x, help.y);
    const box = "document.querySelector('dialog[open]') && document.querySelector('dialog[open] p').textContent";
    assert.equal(await webkit.waitFor(`${box} === arg && ${box}`, 'Use Keys 4 and 6 to Move'), 'Use Keys 4 and 6 to Move');
    await webkit.keys(Enter);
    await webkit.waitFor(`${box} === arg`, 'Use Key 5 to Drop a Bomb');
    await webkit.keys(Enter);
    await webkit.waitFor("!document.querySelector('dialog')");
    await webkit.keys('6');
    await webkit.waitFor(hullAt, ship + 10);
    assert.equal(await webkit.run("return document.body.classList.contains('stopped')"), false);
  } finally {
    await webkit.close();
  }
});

test('WebKit on a host without the isolation headers, or sending the WebAssembly as application/octet-stream: it plays', { skip: missing }, async () => {
  for (const host of [bareServer, octetServer]) {
    const webkit = await startWebKit(x.display);
    try {
      await openGame(webkit, host.url);
      await webkit.keys('x');
      const ship = await webkit.waitFor('looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
      await webkit.keys('6');
      await webkit.waitFor(hullAt, ship + 10);
    } finally {
      await webkit.close();
    }
  }
});

test('WebKit plays it in a cross-origin frame of an isolated portal page: a click gives it the keys', { skip: missing }, async () => {
  const webkit = await startWebKit(x.display);
  try {
    await webkit.go(`${portal.url}portal.html`);
    const frame = await webkit.waitFor("document.querySelector('iframe') && document.querySelector('iframe').getBoundingClientRect().toJSON()");
    await webkit.frame(0);
    await gameShown(webkit);
    await playSteps(webkitPlayer(webkit, frame));
  } finally {
    await webkit.close();
  }
});

test('WebKit: page.js missing on the host, the page says so in words', { skip: missing }, async () => {
  const webkit = await startWebKit(x.display);
  try {
    await webkit.go(noPageScript.url);
    const said = await webkit.waitFor("!document.getElementById('message').hidden && document.getElementById('message').textContent");
    assert.equal(said, 'The page\'s script, page.js, could not be loaded from this host: reload the page to try again.');
  } finally {
    await webkit.close();
  }
});

// The names of the copies the service worker keeps, once it is ready.
async function keptNames(webkit) {
  await webkit.run('window.keptNames = null; navigator.serviceWorker.ready.then(() => caches.keys()).then((names) => { window.keptNames = names; });');
  return webkit.waitFor('window.keptNames');
}

// Half an upload: the next version's page and service worker are on the
// host, its WebAssembly not yet.
test('WebKit plays the version kept at the last visit when half an upload lacks the WebAssembly', { skip: missing }, async () => {
  const copy = await agedCopy();
  const host = await startServer(copy, { isolation: false, lastModifiedOnly: true });
  const webkit = await startWebKit(x.display);
  try {
    await openGame(webkit, host.url);
    const first = await keptNames(webkit);
    await nextVersion(copy);
    host.faults.missing.add('/kelvaro.wasm');
    await openGame(webkit, host.url);
    const shown = await webkit.run(`return { heading: document.querySelector('h1').textContent,
                                             line: document.getElementById('kept-version')?.textContent };`);
    assert.deepEqual(shown, { heading: 'Kelvaro',
                              line: 'This is Kelvaro as kept at your last visit: a newer version could not be loaded from this host, ' +
                                    'as its kelvaro.wasm is missing on this host (404).' });
    // The new version's half-made copy goes once its install has failed,
    // which may come a moment after the old version shows.
    let kept = await keptNames(webkit);
    for (const end = Date.now() + 10000; kept.join() !== first.join() && Date.now() < end;) {
      await new Promise((r) => setTimeout(r, 100));
      kept = await keptNames(webkit);
    }
    assert.deepEqual(kept, first);
  } finally {
    await webkit.close();
    await host.close();
    await fs.rm(copy, { recursive: true, force: true });
  }
});
