// The game on a touch screen: a tap on the scene takes the title away, the
// four buttons beside it are one pad to the game (the pads' rules steer,
// drop, repeat and help), a box shown over the page takes every tap, and
// every button is big enough for a finger.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, play, waitFor, hullLeft, waitForHullAt, stoodStill, waitForFit, sceneToPage, boxText, waitForBox,
         site, deadline, withBrowserAndSite } from './browser.mjs';

let browser, server;
withBrowserAndSite((b, s) => { browser = b; server = s; });

const phone = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// The middle of the touch button named `name`.
const centre = (page, name) => page.$eval(`#touch button[aria-label="${name}"]`, (b) => {
  const r = b.getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
});

// A game on a phone past its title picture, taken away by a tap on the
// scene; returns the page, where the hull is and the buttons' middles.
async function playing() {
  const page = await openPage(browser, phone);
  await play(page, server.url);
  await waitForFit(page);
  const scene = await sceneToPage(page, 500, 600);
  await page.touchscreen.tap(scene.x, scene.y);
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
  const buttons = { left: await centre(page, 'steer left'), drop: await centre(page, 'drop a bomb'),
                    right: await centre(page, 'steer right') };
  return { page, ship, buttons };
}

test('on a touch screen a tap takes the title away and drops nothing; the buttons steer and drop, repeating while held', async () => {
  const page = await openPage(browser, phone);
  await play(page, server.url);
  const six = await centre(page, 'steer right'), four = await centre(page, 'steer left'), five = await centre(page, 'drop a bomb');
  // A tap on the title picture (away from where the help button will be)
  // takes it away, well before the first submarine would.
  await page.evaluate(() => {
    const watch = () => {
      if (looks.find(385, [192, 192, 192]) >= 0) window.submarineCame = performance.now();
      else requestAnimationFrame(watch);
    };
    watch();
  });
  await waitForFit(page);
  const scene = await sceneToPage(page, 500, 600);
  await page.touchscreen.tap(scene.x, scene.y);
  const [ship, titleGone] = await waitFor(page, '(() => { const x = looks.ship(); return looks.pixel(30, 600).join() === "0,255,255" && x && [x, performance.now()]; })()');
  assert.equal(await page.evaluate((x) => looks.blackBelow(x), ship + 65), -1, 'the tap dropped a bomb');
  await page.touchscreen.tap(six.x, six.y);
  await waitForHullAt(page, ship + 10);
  // Held down, steer left repeats like a key; let go, it stops.
  await page.touchscreen.touchStart(four.x, four.y);
  await waitFor(page, 'looks.hullLeft() <= arg', ship - 30);
  await page.touchscreen.touchEnd();
  // The last repeat may still be on its way to the canvas.
  const released = await stoodStill(page);
  await page.touchscreen.tap(six.x, six.y);
  await waitForHullAt(page, released + 10);
  await page.touchscreen.tap(five.x, five.y);
  await waitFor(page, 'looks.blackBelow(arg) > 0', released + 10 + 65);
  const submarineCame = await waitFor(page, 'window.submarineCame', null, deadline + 6000);
  assert.ok(submarineCame - titleGone > 1000, `the title went at ${titleGone} ms, the first submarine came at ${submarineCame} ms`);
  // Fast taps neither zoom nor scroll nor select.
  for (let i = 0; i < 6; ++i) await page.touchscreen.tap(five.x, five.y);
  assert.deepEqual(await page.evaluate(() => ({ zoom: visualViewport.scale, x: scrollX, y: scrollY, selected: String(getSelection()) })),
                   { zoom: 1, x: 0, y: 0, selected: '' });
  // A tap on "Help Me!", shown smaller than the scene's own size, opens the help.
  const help = await sceneToPage(page, 264 + 36, 48 + 16);
  await page.touchscreen.tap(help.x, help.y);
  await waitForBox(page, 'Use Keys 4 and 6 to Move');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the touch buttons are one pad to the game: a drop leaves the held side repeating; the side pressed last repeats until it comes up', async () => {
  const { page, ship, buttons } = await playing();
  // First the ship goes right, for room to steer left in while it is looked at.
  const first = await page.touchscreen.touchStart(buttons.right.x, buttons.right.y);
  await waitFor(page, 'looks.hullLeft() >= arg', ship + 200);
  await first.end();
  const from = await stoodStill(page);
  // Left held repeats; drop held meanwhile is a bomb, and left goes on.
  const left = await page.touchscreen.touchStart(buttons.left.x, buttons.left.y);
  await waitFor(page, 'looks.hullLeft() <= arg', from - 30);
  const before = await hullLeft(page);
  const drop = await page.touchscreen.touchStart(buttons.drop.x, buttons.drop.y);
  const dropped = await hullLeft(page);
  // The bomb lies under where the hull was as it dropped (its disc 60 to
  // 70 pixels in from the hull's left), and the hull steers on past it.
  await waitFor(page, `(() => {
    const x = looks.hullLeft();
    return x > 0 && x <= arg.dropped - 40 && looks.blackInSea(x + 60, arg.before + 70) >= 0;
  })()`, { before, dropped });
  await drop.end();
  // Right held as well takes the repeat over.
  const right = await page.touchscreen.touchStart(buttons.right.x, buttons.right.y);
  const turned = await hullLeft(page);
  await waitFor(page, 'looks.hullLeft() >= arg', turned + 30);
  // Right let go: the repeat ends, though left is still held. (A page that
  // repeated each button on a clock of its own would steer left on.)
  await right.end();
  const still = await stoodStill(page);
  await left.end();
  await page.touchscreen.tap(buttons.right.x, buttons.right.y);
  await waitForHullAt(page, still + 10);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('on a touch screen a box takes every tap: the buttons and the scene under it do nothing; closed, the buttons steer again', async () => {
  const { page, ship, buttons } = await playing();
  await page.touchscreen.tap(buttons.drop.x, buttons.drop.y);  // a bomb to watch behind the box
  const dropped = await waitFor(page, 'looks.blackBelow(arg) > 0 && looks.blackBelow(arg)', ship + 65);
  const help = await sceneToPage(page, 264 + 36, 48 + 16);
  await page.touchscreen.tap(help.x, help.y);
  await waitForBox(page, 'Use Keys 4 and 6 to Move');
  // The drop button is the pad's south button, which closes a box where it
  // reaches the game: under the box it must not.
  for (const at of [buttons.right, buttons.drop, buttons.left, help]) await page.touchscreen.tap(at.x, at.y);
  await waitFor(page, 'looks.blackBelow(arg.x) >= arg.from + 6', { x: ship + 65, from: dropped });
  assert.equal(await boxText(page), 'Use Keys 4 and 6 to Move');
  assert.equal(await hullLeft(page), ship);
  for (const next of ['Use Key 5 to Drop a Bomb', undefined]) {
    const ok = await page.$eval('dialog[open] button', (b) => {
      const r = b.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.touchscreen.tap(ok.x, ok.y);
    await waitForBox(page, next);
  }
  await page.touchscreen.tap(buttons.right.x, buttons.right.y);
  await waitForHullAt(page, ship + 10);
  assert.deepEqual(page.problems, []);
  await page.close();
});

// A finger's size: 44 CSS pixels each way at least.
const fingerSized = (b, what) => assert.ok(b.width >= 44 && b.height >= 44, `${what} is ${b.width}x${b.height} CSS px`);
const boxOf = (page, selector) => page.$eval(selector, (b) => {
  const r = b.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height, x: r.left + r.width / 2, y: r.top + r.height / 2 };
});

test('on phones held either way the help button, a pad\'s Start, opens the help, and the box\'s OK takes a finger', async () => {
  const phones = [
    { name: 'iPhone 14 sideways', viewport: phone },
    { name: 'Galaxy S8 upright', viewport: { width: 360, height: 740, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
  ];
  for (const { name, viewport } of phones) {
    const page = await openPage(browser, viewport);
    await play(page, server.url);
    await waitForFit(page);
    const help = await boxOf(page, '#touch button[aria-label="help"]');
    fingerSized(help, `${name}: the help button`);
    // On the title picture, as on the desktop, help comes at once.
    await page.touchscreen.tap(help.x, help.y);
    await waitForBox(page, 'Use Keys 4 and 6 to Move');
    const ok = await boxOf(page, 'dialog[open] button');
    fingerSized(ok, `${name}: OK`);
    await page.touchscreen.tap(ok.x, ok.y);
    await waitForBox(page, 'Use Key 5 to Drop a Bomb');
    assert.deepEqual(page.problems, [], name);
    await page.close();
  }
});
