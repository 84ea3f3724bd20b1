// The game shown in a frame of another site's page, as a game portal shows
// it, and on a plain http:// host under a name: where it plays, a click
// gives it the keys; where it cannot, its sentence names the real cause.
// The portal's pages are on localhost, the game on 127.0.0.1: two sites.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, startServer, openPage, waitFor, waitForValue, site, deadline, portalPage, openFrame, frameToPage, playInFrame } from './browser.mjs';

const name = 'kelvaro-lan.test';  // a host on the local network, by name
let browser, game, bareGame, portal, barePortal;
before(async () => {
  game = await startServer(site);
  bareGame = await startServer(site, { isolation: false });
  const pages = {
    '/isolated.html': portalPage(game.url, 'cross-origin-isolated; fullscreen'),
    '/no-fullscreen.html': portalPage(game.url, 'cross-origin-isolated'),
  };
  portal = await startServer(site, { pages });
  barePortal = await startServer(site, { isolation: false, pages: { '/bare.html': portalPage(game.url, 'cross-origin-isolated; fullscreen') } });
  browser = await launch([`--host-resolver-rules=MAP ${name} 127.0.0.1`]);
});
after(async () => {
  await browser?.close();
  for (const server of [game, bareGame, portal, barePortal]) await server?.close();
});

const portalUrl = (server, page) => `http://localhost:${server.port}/${page}`;

test('in a cross-origin frame of an isolated portal page a click gives the game the keys: the title goes, 6 steers, 5 drops, the help opens and closes', async () => {
  const page = await openPage(browser);
  const frame = await openFrame(page, game.url, portalUrl(portal, 'isolated.html'));
  assert.equal(await frame.evaluate(() => document.body.classList.contains('playing') && crossOriginIsolated), true);
  await playInFrame(page, frame);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the full screen button shows where the portal\'s frame allows full screen, and puts the game on the whole screen', async () => {
  const other = await openPage(browser);
  const hidden = await openFrame(other, game.url, portalUrl(portal, 'no-fullscreen.html'));
  await hidden.waitForSelector('body.playing', { timeout: deadline });
  assert.equal(await hidden.$eval('#fullscreen', (b) => b.hidden), true);
  assert.deepEqual(other.problems, []);
  await other.close();
  const page = await openPage(browser, { width: 1200, height: 900 });  // the portal's page whole in the window
  const frame = await openFrame(page, game.url, portalUrl(portal, 'isolated.html'));
  await frame.waitForSelector('body.playing', { timeout: deadline });
  const button = await frame.$('#fullscreen');
  assert.equal(await button.evaluate((b) => b.hidden), false);
  // Clicked where the portal page has it: its frame's box, then the
  // button's in the frame.
  const frameBox = await (await page.$('iframe')).boundingBox();
  const at = await button.evaluate((b) => { const r = b.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; });
  await page.mouse.click(frameBox.x + at.x, frameBox.y + at.y);
  const label = () => button.evaluate((b) => b.textContent.trim());
  await frame.waitForFunction(() => document.fullscreenElement?.id === 'stage', { timeout: deadline });
  assert.equal(await waitForValue(label, 'leave full screen'), 'leave full screen');
  // A click found no way into a frame shown full screen in headless
  // Chromium: the frame leaves it by its document's call.
  await frame.evaluate(() => document.exitFullscreen());
  assert.equal(await waitForValue(label, 'full screen'), 'full screen');
  assert.deepEqual(page.problems, []);
  await page.close();
});

// The sentence a page shows where the game cannot run.
async function sentence(target) {
  await target.waitForSelector('#message:not([hidden])', { timeout: deadline });
  return target.$eval('#message', (m) => ({ text: m.textContent, canvasHidden: document.getElementById('game').hidden }));
}

test('in a frame of a portal page that is not isolated, the sentence names that page, not the game\'s host, and links to the game on its own', async () => {
  const context = await browser.createBrowserContext();
  const page = await openPage(context);
  const frame = await openFrame(page, game.url, portalUrl(barePortal, 'bare.html'));
  const shown = await sentence(frame);
  assert.match(shown.text, /^The page that shows this game in a frame does not let it run its threads: .*allow="cross-origin-isolated".* on a page of its own: http:\/\/127\.0\.0\.1:\d+\/\.$/);
  assert.doesNotMatch(shown.text, /web host|service worker/);
  assert.equal(shown.canvasHidden, true);
  assert.equal(await frame.$eval('#message a', (a) => a.href), game.url);
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('on a plain http:// host under a name, with or without the headers, the sentence says the page is not secure', async () => {
  for (const server of [game, bareGame]) {
    const context = await browser.createBrowserContext();
    const page = await openPage(context);
    await page.goto(`http://${name}:${server.port}/`);
    const shown = await sentence(page);
    assert.match(shown.text, new RegExp(`^This page came over plain http:// from ${name}:${server.port}, which browsers do not count as secure.*https://`));
    assert.doesNotMatch(shown.text, /headers/);
    assert.equal(shown.canvasHidden, true);
    assert.equal(await page.evaluate(() => isSecureContext || crossOriginIsolated), false);
    await context.close();
  }
});
