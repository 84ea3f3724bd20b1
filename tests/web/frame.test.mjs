// The game shown in a frame of another site's isolated page, as a game
// portal shows it: a click gives it the keys, and full screen is there
// where the frame allows it. (A portal's page that is not isolated, and
// a plain http:// host under a name: anywhere.test.mjs.) The portal's
// pages are on localhost, the game on 127.0.0.1: two sites.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, startServer, openPage, waitForValue, site, deadline, portalPage, openFrame, playInFrame } from './browser.mjs';

let browser, game, portal;
before(async () => {
  game = await startServer(site);
  const pages = {
    '/isolated.html': portalPage(game.url, 'cross-origin-isolated; fullscreen'),
    '/no-fullscreen.html': portalPage(game.url, 'cross-origin-isolated'),
    '/sandboxed.html': portalPage(game.url, 'fullscreen', 'allow-scripts allow-popups'),
  };
  portal = await startServer(site, { pages });
  browser = await launch();
});
after(async () => {
  await browser?.close();
  for (const server of [game, portal]) await server?.close();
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

test('in a frame sandboxed without allow-same-origin, which gets none of the game\'s files, the sentence names the sandbox and links to the game on a page of its own', async () => {
  const page = await openPage(browser);
  const frame = await openFrame(page, game.url, portalUrl(portal, 'sandboxed.html'));
  await frame.waitForSelector('#message:not([hidden])', { timeout: deadline });
  const said = await frame.$eval('#message', (m) => m.textContent);
  assert.match(said, /^The page that shows this game in a frame keeps it from loading its files: the frame is sandboxed without allow-same-origin\. Play it on a page of its own: http:\/\/127\.0\.0\.1:\d+\/\.$/);
  const link = await frame.$eval('#message a', (a) => ({ href: a.href, target: a.target }));
  assert.deepEqual(link, { href: game.url, target: '_blank' });
  assert.equal(await frame.$eval('#game', (c) => c.hidden), true);
  await page.close();
});
