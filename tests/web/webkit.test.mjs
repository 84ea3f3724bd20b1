// The game in WebKit, the engine of Safari and of every browser on iPhones
// and iPads: Debian's MiniBrowser driven over plain WebDriver
// (webdriver.mjs). It plays, the keys steer, a bomb sinks, the help boxes
// open and close, on a host without the isolation headers too and in a
// frame of another site's isolated page; a WebKit that cannot run threads
// says so in words.
// Skipped where WebKitWebDriver, MiniBrowser or Xvfb is not installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, installLooks, hullAt, site, width, height, portalPage } from './browser.mjs';
import { webkitMissing, startXvfb, startWebKit, Enter, ArrowLeft, ArrowRight } from './webdriver.mjs';

const missing = webkitMissing();
let server, bareServer, portal, x;
before(async () => {
  if (missing) return;
  server = await startServer(site);
  bareServer = await startServer(site, { isolation: false });
  portal = await startServer(site, { pages: { '/portal.html': portalPage(server.url, 'cross-origin-isolated; fullscreen') } });
  x = await startXvfb();
});
after(async () => {
  await server?.close();
  await bareServer?.close();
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

// The point of the page over the centre of a scene pixel, where the game
// shows the scene on the canvas.
const scenePoint = (webkit, sceneX, sceneY) => webkit.run(`const r = document.getElementById('game').getBoundingClientRect(), p = looks.picture();
  const x = p.left + (arguments[0] + 0.5) * (p.right - p.left) / ${width}, y = p.top + (arguments[1] + 0.5) * (p.bottom - p.top) / ${height};
  return { x: r.left + x * r.width / p.width, y: r.top + y * r.height / p.height };`, sceneX, sceneY);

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

test('WebKit on a host without the isolation headers: the service worker stands in', { skip: missing }, async () => {
  const webkit = await startWebKit(x.display);
  try {
    await openGame(webkit, bareServer.url);
    await webkit.keys('x');
    const ship = await webkit.waitFor('looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
    await webkit.keys('6');
    await webkit.waitFor(hullAt, ship + 10);
  } finally {
    await webkit.close();
  }
});

test('WebKit plays it in a cross-origin frame of an isolated portal page: a click gives it the keys', { skip: missing }, async () => {
  const webkit = await startWebKit(x.display);
  try {
    await webkit.go(`${portal.url}portal.html`);
    const frame = await webkit.waitFor("document.querySelector('iframe') && document.querySelector('iframe').getBoundingClientRect().toJSON()");
    await webkit.frame(0);
    await gameShown(webkit);
    // The portal's page has the keys: a click on the game's sea gives them to the frame.
    const atPortal = async (sceneX, sceneY) => {
      const at = await scenePoint(webkit, sceneX, sceneY);
      return { x: frame.left + at.x, y: frame.top + at.y };
    };
    const sea = await atPortal(500, 600);
    await webkit.click(sea.x, sea.y);
    await webkit.keys('x');
    const ship = await webkit.waitFor('looks.pixel(30, 600).join() === "0,255,255" && looks.ship()');
    await webkit.keys('6');
    await webkit.waitFor(hullAt, ship + 10);
    await webkit.keys('5');
    const first = await webkit.waitFor('looks.blackBelow(arg) > 0 && looks.blackBelow(arg)', ship + 75);
    await webkit.waitFor('looks.blackBelow(arg.x) >= arg.first + 6', { x: ship + 75, first });
    const help = await atPortal(264 + 36, 48 + 16);
    await webkit.click(help.x, help.y);
    const box = "document.querySelector('dialog[open]') && document.querySelector('dialog[open] p').textContent";
    await webkit.waitFor(`${box} === arg`, 'Use Keys 4 and 6 to Move');
    await webkit.keys(Enter);
    await webkit.waitFor(`${box} === arg`, 'Use Key 5 to Drop a Bomb');
    await webkit.keys(Enter);
    await webkit.waitFor("!document.querySelector('dialog')");
    await webkit.keys('4');
    await webkit.waitFor(hullAt, ship);
  } finally {
    await webkit.close();
  }
});

test('a WebKit that cannot run threads says so in words', { skip: missing }, async () => {
  const webkit = await startWebKit(x.display, { threads: false });
  try {
    await webkit.go(server.url);
    const said = await webkit.waitFor("!document.getElementById('message').hidden && document.getElementById('message').textContent");
    assert.equal(said, 'This browser cannot run WebAssembly threads, which the game needs: ' +
                       'open it in a current Chrome, Edge, Firefox or Safari.');
    assert.equal(await webkit.run("return getComputedStyle(document.getElementById('game')).display"), 'none');
  } finally {
    await webkit.close();
  }
});
