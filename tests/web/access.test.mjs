// The page by keyboard and screen reader: Tab goes from the game's focus
// ring (its canvas, where Return presses "Help Me!") to the page's own
// full screen button and back, Return there presses that button and not
// the game's, the help boxes are named by their caption, and a polite live
// region repeats the score as it changes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, play, waitFor, waitForHullAt, waitForBox, waitForValue, site, deadline, withBrowserAndSite } from './browser.mjs';

let browser, server;
withBrowserAndSite((b, s) => { browser = b; server = s; });

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);

// Presses Tab (with Shift if asked) and waits until the focus is on `id`.
async function tabTo(page, id, shift = false) {
  if (shift) await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  if (shift) await page.keyboard.up('Shift');
  assert.equal(await waitForValue(() => focused(page), id), id, `Tab${shift ? ' with Shift' : ''} did not reach #${id}`);
}

test('Tab reaches the full screen button and comes back to the game; the boxes and the score are named', async () => {
  const page = await openPage(browser, { width: 1280, height: 800 });
  await play(page, server.url);
  await page.keyboard.press('KeyX');
  await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');

  // The game's canvas, then the page's button.
  await tabTo(page, 'game');
  await tabTo(page, 'fullscreen');
  // Return presses the page's button, and only it: the game's keys go on
  // to the game (a box opened by the Return would take the 6).
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', { timeout: deadline });
  // Where the hull is, read in the full screen's fit.
  const ship = await waitFor(page, 'looks.crisp() && looks.ship()');
  await page.keyboard.press('Digit6');
  await waitForHullAt(page, ship + 10);
  assert.equal(await page.evaluate(() => document.querySelectorAll('dialog').length), 0, 'the Return reached the game');
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => !document.fullscreenElement, { timeout: deadline });

  // Back from the button (pressed, it gave the focus back to the page,
  // from where Tab goes on) to the game, where Return presses "Help Me!",
  // which Tab gave the focus.
  await tabTo(page, 'game', true);
  await tabTo(page, 'fullscreen');
  await tabTo(page, 'game', true);
  await page.keyboard.press('Enter');
  await waitForBox(page, 'Use Keys 4 and 6 to Move');
  const dialog = await page.$('dialog[open]');
  const caption = await dialog.$eval('h1', (h) => h.textContent);
  assert.ok(caption.length > 0);
  const named = await page.accessibility.snapshot({ root: dialog, interestingOnly: false });
  assert.deepEqual({ role: named.role, name: named.name, description: named.description },
                   { role: 'dialog', name: caption, description: 'Use Keys 4 and 6 to Move' });
  await page.keyboard.press('Enter');
  await waitForBox(page, 'Use Key 5 to Drop a Bomb');
  await page.keyboard.press('Enter');
  await waitForBox(page, undefined);

  // The score, read out politely as it changes: each bomb costs 5.
  assert.equal(await page.$eval('#spoken', (p) => p.getAttribute('aria-live')), 'polite');
  await page.keyboard.press('Digit5');
  const score = Number(await waitFor(page, '/^Score:\\d+$/.test(document.getElementById("spoken").textContent) && document.getElementById("spoken").textContent.slice(6)'));
  await page.keyboard.press('Digit4');  // the next bomb falls clear of the first
  await page.keyboard.press('Digit4');
  await page.keyboard.press('Digit5');
  const spoken = `Score:${score - 5}`;
  assert.equal(await waitForValue(() => page.$eval('#spoken', (p) => p.textContent), spoken), spoken);
  assert.equal(await page.title(), 'Kelvaro: sink the submarines, a game in your browser');
  assert.deepEqual(page.problems, []);
  await page.close();
});
