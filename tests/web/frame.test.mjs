// The game shown in a frame of another site's page, as a game portal shows
// it, and on a plain http:// host under a name: where it plays, a click
// gives it the keys; where it cannot, its sentence names the real cause.
// The portal's pages are on localhost, the game on 127.0.0.1: two sites.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, startServer, openPage, waitFor, waitForHullAt, sceneToPage, waitForBox, waitForValue, site, deadline } from './browser.mjs';

// A portal's page with the game in a frame; `allow`: what the frame may do.
const portalPage = (game, allow) => `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>A game portal</title><link rel="icon" href="data:,">
<style>body { margin: 0; padding: 20px 30px; } iframe { border: 0; width: 1100px; height: 800px; display: block; }</style></head>
<body><p>Another site's page, a game in a frame below.</p><iframe src="${game}" allow="${allow}"></iframe></body></html>`;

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

// The portal's page opened, and the game's frame in it once its page has loaded.
async function openFrame(page, url) {
  await page.goto(url);
  const frame = await readFrame(page);
  await frame.waitForSelector('body.playing, #message:not([hidden])', { timeout: deadline });
  return frame;
}
async function readFrame(page) {
  for (const end = Date.now() + deadline; Date.now() < end; await new Promise((r) => setTimeout(r, 20))) {
    const frame = page.frames().find((f) => f !== page.mainFrame() && f.url().startsWith(game.url));
    if (frame) return frame;
  }
  assert.fail('the game\'s frame never came');
}

// The portal page's point over a scene pixel of the game in its frame.
async function frameToPage(page, frame, x, y) {
  const at = await sceneToPage(frame, x, y);
  const box = await (await page.$('iframe')).boundingBox();
  return { x: box.x + at.x, y: box.y + at.y };
}

test('in a cross-origin frame of an isolated portal page a click gives the game the keys: the title goes, 6 steers, 5 drops, the help opens and closes', async () => {
  const page = await openPage(browser);
  const frame = await openFrame(page, portalUrl(portal, 'isolated.html'));
  assert.equal(await frame.evaluate(() => document.body.classList.contains('playing') && crossOriginIsolated), true);
  // The portal has the focus; a click on the game's sea moves it into the frame.
  const sea = await frameToPage(page, frame, 500, 600);
  await page.mouse.click(sea.x, sea.y);
  await page.keyboard.press('KeyX');
  const ship = await waitFor(frame, 'looks.pixel(30, 600).join() === "0,255,255" && looks.ship()')
    .catch(() => assert.fail('a key after a click on the game did not take the title away'));
  await page.keyboard.press('Digit6');
  await waitForHullAt(frame, ship + 10);
  await page.keyboard.press('Digit5');
  const dropped = await waitFor(frame, 'looks.blackBelow(arg) > 0 && looks.blackBelow(arg)', ship + 75);
  await waitFor(frame, 'looks.blackBelow(arg.x) >= arg.from + 6', { x: ship + 75, from: dropped });
  const help = await frameToPage(page, frame, 264 + 36, 48 + 16);
  await page.mouse.click(help.x, help.y);
  await waitForBox(frame, 'Use Keys 4 and 6 to Move');
  await page.keyboard.press('Enter');
  await waitForBox(frame, 'Use Key 5 to Drop a Bomb');
  await page.keyboard.press('Escape');
  await frame.waitForFunction(() => !document.querySelector('dialog'), { timeout: deadline });
  await page.keyboard.press('Digit4');
  await waitForHullAt(frame, ship);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the full screen button shows where the portal\'s frame allows full screen, and puts the game on the whole screen', async () => {
  const other = await openPage(browser);
  const hidden = await openFrame(other, portalUrl(portal, 'no-fullscreen.html'));
  await hidden.waitForSelector('body.playing', { timeout: deadline });
  assert.equal(await hidden.$eval('#fullscreen', (b) => b.hidden), true);
  assert.deepEqual(other.problems, []);
  await other.close();
  const page = await openPage(browser, { width: 1200, height: 900 });  // the portal's page whole in the window
  const frame = await openFrame(page, portalUrl(portal, 'isolated.html'));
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
  const frame = await openFrame(page, portalUrl(barePortal, 'bare.html'));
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
