// The game played in Chromium as a person plays it: keys, the mouse, the
// help boxes, and what the canvas shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, play, waitFor, hullLeft, waitForHullAt, waitForFit, sceneToPage, waitForBox, titleDifference, readUntil,
         waitForValue, site, deadline, withBrowserAndSite, lane, submarineCrosses, puppeteerPlayer } from './browser.mjs';

let browser, server;
withBrowserAndSite((b, s) => { browser = b; server = s; });

// A game past its title picture; returns the page and where the hull is.
async function playing() {
  const page = await openPage(browser);
  await play(page, server.url);
  await page.keyboard.press('KeyX');
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
  return { page, ship };
}

test('the title picture shows first, a key takes it away, and the page is the window', async () => {
  const page = await openPage(browser);
  await play(page, server.url);
  // The window's icon comes by its own call from the game's thread, not
  // with the first frame: looked at until it is there. The tab keeps the
  // page's title, the game's name, which says more than the window's caption.
  const icon = /^data:image\/png;base64,/;
  assert.match(await readUntil(() => page.$eval('link[rel="icon"]', (l) => l.href), (href) => icon.test(href)), icon);
  assert.equal(await page.title(), 'Kelvaro: sink the submarines, a game in your browser');
  // The title picture is dark navy where the scene has its sky and sea,
  // and every pixel is the JPEG's as the browser decodes it.
  const dark = 'looks.pixel(30, 200).reduce((a, b) => a + b) < 200 && looks.pixel(30, 600).reduce((a, b) => a + b) < 200';
  assert.ok(await waitFor(page, dark));
  assert.equal(await titleDifference(page), 0);
  await page.keyboard.press('KeyX');
  await waitFor(page, 'looks.pixel(30, 200).join() === "0,0,255" && looks.pixel(30, 600).join() === "0,255,255"');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('4 and 6 steer the ship by 10 on the top row and the keypad, Num Lock on or off; chords do not', async () => {
  const { page, ship } = await playing();
  // The keypad with Num Lock off sends arrows, from the same keys' places.
  const cdp = await page.createCDPSession();
  const numLockOff = async (code, key, keyCode) => {
    for (const type of ['rawKeyDown', 'keyUp'])
      await cdp.send('Input.dispatchKeyEvent', { type, code, key, windowsVirtualKeyCode: keyCode, location: 3 });
  };
  const steps = [
    { press: () => page.keyboard.press('Digit6'), move: +10 },
    { press: () => page.keyboard.press('Numpad6'), move: +10 },
    { press: () => page.keyboard.press('Digit4'), move: -10 },
    { press: () => numLockOff('Numpad4', 'ArrowLeft', 37), move: -10 },
    { press: () => numLockOff('Numpad6', 'ArrowRight', 39), move: +10 },
    { press: () => page.keyboard.press('Numpad4'), move: -10 },
  ];
  let at = ship;
  for (const step of steps) {
    await step.press();
    at += step.move;
    await waitForHullAt(page, at);
  }
  // A chord is the browser's: nothing reaches the game. The 6 after it
  // comes alone, so the ship stands one step on, not three.
  for (const modifier of ['Control', 'Alt']) {
    await page.keyboard.down(modifier);
    await page.keyboard.press('Digit6');
    await page.keyboard.up(modifier);
  }
  await page.keyboard.press('Digit6');
  at += 10;
  await waitForHullAt(page, at);
  assert.equal(await hullLeft(page), at);
  // The game's keys are the game's: the page does not scroll or search.
  await page.evaluate(() => {
    window.defaultPrevented = {};
    document.addEventListener('keydown', (e) => { defaultPrevented[e.code + (e.ctrlKey ? '+ctrl' : '')] = e.defaultPrevented; });
  });
  await page.keyboard.press('Digit5');
  await page.keyboard.press('Space');
  await page.keyboard.down('Control');
  await page.keyboard.press('Digit4');
  await page.keyboard.up('Control');
  assert.deepEqual(await page.evaluate(() => defaultPrevented),
                   { Digit5: true, Space: true, 'ControlLeft+ctrl': false, 'Digit4+ctrl': false });
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('5 drops a bomb under the ship and it sinks', async () => {
  const { page, ship } = await playing();
  await page.keyboard.press('Digit5');
  // The bomb is black in the sea below the ship, lower and lower.
  const first = await waitFor(page, 'looks.blackBelow(arg) > 0 && looks.blackBelow(arg)', ship + 65);
  const later = await waitFor(page, 'looks.blackBelow(arg.x) >= arg.first + 10 && looks.blackBelow(arg.x)', { x: ship + 65, first });
  assert.ok(later >= first + 10, `the bomb went from ${first} to ${later}`);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the arrows play as the digits: Right and Left steer by 10, Down drops a bomb', async () => {
  const { page, ship } = await playing();
  await page.keyboard.press('ArrowRight');
  await waitForHullAt(page, ship + 10);
  await page.keyboard.press('ArrowLeft');
  await waitForHullAt(page, ship);
  await page.keyboard.press('ArrowDown');
  await waitFor(page, 'looks.blackBelow(arg) > 0', ship + 65);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the help button opens both boxes in turn while the game goes on; then the keys steer again', async () => {
  const { page, ship } = await playing();
  const help = await sceneToPage(page, 264 + 36, 48 + 16);
  const box = async (text) => {
    await page.waitForFunction((text) => {
      const d = document.querySelector('dialog[open]');
      return d && d.querySelector('p').textContent === text;
    }, { timeout: deadline, polling: 'raf' }, text);
    return page.$eval('dialog[open]', (d) => ({ caption: d.querySelector('h1').textContent,
                                                ok: d.querySelector('button').textContent, modal: d.matches(':modal') }));
  };
  const first = { caption: 'Kelvaro by Ostrevan(2003)', ok: 'OK', modal: true };
  await page.keyboard.press('Digit5');  // a bomb to watch behind the boxes
  const dropped = await waitFor(page, 'looks.blackBelow(arg) > 0 && looks.blackBelow(arg)', ship + 65);
  await page.mouse.click(help.x, help.y);
  assert.deepEqual(await box('Use Keys 4 and 6 to Move'), first);
  // Behind the box the bomb goes on sinking, and the game's keys wait.
  await page.keyboard.press('Digit6');
  await waitFor(page, 'looks.blackBelow(arg.x) >= arg.from + 6', { x: ship + 65, from: dropped });
  assert.equal(await hullLeft(page), ship);
  await page.keyboard.press('Enter');
  assert.deepEqual(await box('Use Key 5 to Drop a Bomb'), { ...first });
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('dialog'), { timeout: deadline });
  await page.keyboard.press('Digit6');
  await waitForHullAt(page, ship + 10);
  // Space closes them as well, and its release clicks nothing behind them.
  await page.mouse.click(help.x, help.y);
  await box('Use Keys 4 and 6 to Move');
  await page.keyboard.press('Space');
  await box('Use Key 5 to Drop a Bomb');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => !document.querySelector('dialog'), { timeout: deadline });
  await page.keyboard.press('Digit4');
  await waitForHullAt(page, ship);
  assert.equal(await page.$('dialog'), null);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a click on the black around the scene lands nowhere, even where the scene\'s button would lie unmapped; on the scene it lands on the button', async () => {
  const page = await openPage(browser, { width: 1900, height: 900 });
  await play(page, server.url);
  await page.keyboard.press('KeyX');
  // A wide box for the canvas: the scene at its own size in the middle,
  // more black beside it than the button lies from the scene's left edge.
  await page.evaluate(() => Object.assign(document.getElementById('game').style, { width: '1800px', height: '721px' }));
  const p = await waitForFit(page, 'p.width === 1800 && p.left > 344 && looks.crisp()');
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
  // Picture pixel (300, 60) is black; as a scene pixel it is on "Help Me!".
  await page.mouse.click(p.box.left + 300 * p.box.width / p.width, p.box.top + 60 * p.box.height / p.height);
  await page.keyboard.press('Digit6');  // behind a box, the key would wait
  await waitForHullAt(page, ship + 10);
  assert.equal(await page.$('dialog'), null, 'a click on the black opened the help');
  const help = await sceneToPage(page, 264 + 36, 48 + 16);
  await page.mouse.click(help.x, help.y);
  await waitForBox(page, 'Use Keys 4 and 6 to Move');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the first submarine comes in after about 6 s and crosses right to left a step at a time', async () => {
  const { page } = await playing();
  await submarineCrosses(puppeteerPlayer(page));
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a bomb dropped in the first submarine\'s path blows it up', async () => {
  // The submarine's top is 380; it comes in at x = 1075 and moves 6 px
  // every 10 ms, passing under the ship about 1.1 s later. A bomb dropped
  // 450 ms after it came in has sunk into its path by then.
  for (let attempt = 1; ; ++attempt) {
    const { page } = await playing();
    const cameIn = await waitFor(page, `(${lane}) && performance.now() - (1075 - (${lane})) / 6 * 10`, null, deadline + 6000);
    const wait = await page.evaluate((at) => at + 450 - performance.now(), cameIn);
    if (wait > 0) await new Promise((r) => setTimeout(r, wait));
    await page.keyboard.press('Digit5');
    // The blast: yellow inside red, on the row through its middle.
    const blast = await waitFor(page, 'looks.find(390, [255, 0, 0], 330, 530) >= 0 && looks.find(390, [255, 255, 0], 330, 530) >= 0',
                                null, 3000).then(() => true, () => false);
    const problems = page.problems;
    await page.close();
    assert.deepEqual(problems, []);
    if (blast) break;
    // A busy machine may let the bomb come late; one more game.
    assert.ok(attempt < 2, 'no blast was seen under the ship in two games');
  }
});

test('nothing moving, the canvas\'s painter shows no frame; a submarine crossing, it shows them as they come', async () => {
  const { page } = await playing();
  // Display frames of the page, counted from here on.
  await page.evaluate(() => {
    window.displayFrames = 0;
    const tick = () => { ++displayFrames; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  });
  const shown = () => page.evaluate(() => [displayFrames, Module._web_frames_shown()]);
  // The ship stands, no bomb, no submarine yet: 30 display frames, no frame shown.
  await waitFor(page, 'displayFrames >= 10');
  const [, still] = await shown();
  await waitFor(page, 'displayFrames >= 40');
  assert.equal((await shown())[1], still, 'frames shown while nothing moved');
  // The first submarine: frames again, as it moves.
  await waitFor(page, 'looks.find(385, [192, 192, 192]) >= 0', null, deadline + 6000);
  const [from, first] = await shown();
  await waitFor(page, 'displayFrames >= arg', from + 30);
  const [to, last] = await shown();
  assert.ok(last - first >= 10 && last - first <= to - from + 1, `${last - first} frames in ${to - from} display frames`);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('where the browser cannot hand the canvas to a worker, the page\'s thread paints it: the title goes, the keys steer', async () => {
  const page = await openPage(browser);
  await page.evaluateOnNewDocument(() => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; });
  await play(page, server.url);
  await page.keyboard.press('KeyX');
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
  await page.keyboard.press('Digit6');
  await waitForHullAt(page, ship + 10);
  // The page's own canvas, painted on its thread.
  assert.equal(await page.evaluate(() => document.getElementById('game').getContext('2d') !== null), true);
  assert.deepEqual(page.problems, []);
  await page.close();
});
