// Measures the game in headless Chromium against the browser's own floor in
// the same run, and the X11 desktop game beside it; prints one markdown table.
// scripts/web.sh --bench builds the site and runs it.
//
// Each measurement launches a browser of its own with a fresh profile, and
// counts every process of that browser (the browser itself, its zygotes,
// GPU and network services, renderers), read from /proc:
//  - the floor: a bare page (bench/web_floor.html) changing the same two
//    60x20 rectangles of a 1073x721 canvas at the game's frame rate in the
//    same round; what any canvas page costs this browser for those frames;
//  - a blank page: the browser's own memory and its own idle;
//  - the game, its two builds in turn, alternating: with threads, on the
//    site's isolated host; and the one-thread build, on the same site
//    under a host name over plain http://, which is no secure page, so
//    the page cannot be isolated (and, with BENCH_BEFORE_SITE, another
//    site's threads): its step periods
//    from positions read on the canvas, key to the frame that shows it,
//    processor share with nothing moving and while a submarine crosses,
//    and memory while it plays;
//  - first frames from navigation on, the game's and the bare page's, in
//    a browser already running, each in a fresh context whose window has
//    gone quiet: on the local host, and on a slow line.
// Settings (environment): KELVARO_SITE (the site measured, default
// build-web/site), BENCH_BEFORE_SITE (a site to set beside it), CHROMIUM,
// BENCH_RUNS (rounds, default 3), BENCH_DESKTOP (the desktop binary,
// default build/app/kelvaro; "" skips it).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { spawn, execFileSync } from 'node:child_process';
import { launch, startServer, openPage, play, waitFor, sleep, site, root, deadline } from '../tests/web/browser.mjs';
import { browserPids } from './browser_processes.mjs';

const runs = Number(process.env.BENCH_RUNS || 3);
const desktop = process.env.BENCH_DESKTOP ?? path.join(root, 'build/app/kelvaro');
// Each build measured: [name, the site, its files a visit downloads, how
// the page is opened on its host].
const benchHost = 'kelvaro-bench.test';
const page = ['index.html', 'page.js', 'page.css', 'favicon.png'];
const threadFiles = [...page, 'kelvaro.js', 'kelvaro.wasm', 'kelvaro.worker.js'];
const builds = [['threads', site, threadFiles, (server) => server.url],
                ['one thread', site, [...page, 'kelvaro-one-thread.js', 'kelvaro-one-thread.wasm'],
                 (server) => `http://${benchHost}:${server.port}/`]];
if (process.env.BENCH_BEFORE_SITE) builds.unshift(['before', process.env.BENCH_BEFORE_SITE, threadFiles, (server) => server.url]);
// Every browser finds the plain http:// host by its name.
const launchHere = () => launch([`--host-resolver-rules=MAP ${benchHost} 127.0.0.1`]);
const log = (text) => process.stderr.write(`[web bench] ${text}\n`);
const median = (values) => {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  return v.length ? v[Math.floor(v.length / 2)] : NaN;
};
const loads = [];
const noteLoad = () => loads.push(Number(fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0]));

// Time on a processor of whole processes, in nanoseconds; with `named`,
// only that of their threads of that name.
function processNs(pids, named = null) {
  let total = 0;
  for (const pid of pids) {
    try {
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        if (named && !fs.readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').startsWith(named)) continue;
        total += Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
      }
    } catch { /* ended meanwhile */ }
  }
  return total;
}

// Share of one core over `ms`, every process of the browser (looked up at
// the end too, so that one started meanwhile counts from its start); with
// `named`, also that of its threads of that name, as `[all, named]`.
async function share(browser, ms, named = null) {
  const pids = browserPids(browser);
  const before = new Map(pids.map((p) => [p, [processNs([p]), named ? processNs([p], named) : 0]]));
  const t0 = performance.now();
  await sleep(ms);
  let ns = 0, namedNs = 0;
  for (const p of browserPids(browser)) {
    const [all, part] = before.get(p) ?? [0, 0];
    ns += processNs([p]) - all;
    if (named) namedNs += processNs([p], named) - part;
  }
  const elapsed = performance.now() - t0;
  return named ? [ns / 1e6 / elapsed, namedNs / 1e6 / elapsed] : ns / 1e6 / elapsed;
}

// Resident memory of the processes, summed. (Their proportional share
// would move with every other Chromium on the machine sharing its pages.)
function residentMb(pids) {
  let kb = 0;
  for (const pid of pids) {
    try {
      const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+)/m);
      if (m) kb += Number(m[1]);
    } catch { /* ended */ }
  }
  return kb / 1024;
}

// The frames the game has shown and when it showed the last: its own
// counters where it keeps them, else its copies onto the page's canvas.
function instrument() {
  window.benchPuts = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    benchPuts.push(performance.now());
    return put.apply(this, args);
  };
  window.benchKeys = [];
  window.addEventListener('keydown', (e) => benchKeys.push(e.timeStamp), true);
  window.benchFrames = () => {
    if (window.Module && Module._web_frames_shown) return Module._web_frames_shown();
    let frames = 0;
    for (let i = 0; i < benchPuts.length; ++i) if (i === 0 || benchPuts[i] - benchPuts[i - 1] > 2) ++frames;
    return frames;
  };
  // From the last key to the first frame shown after it, in ms.
  window.benchKeyToFrame = () => {
    const key = benchKeys[benchKeys.length - 1];
    if (window.Module && Module._web_last_frame_ms) return Module._web_last_frame_ms() - performance.timeOrigin - key;
    return benchPuts.find((t) => t >= key) - key;
  };
}

const silverAt = 'looks.find(385, [192, 192, 192])';
const markMs = (page, name) => page.evaluate((n) => performance.getEntriesByName(n)[0]?.startTime, name);

async function measureGame(url) {
  const browser = await launchHere();
  try {
    const page = await openPage(browser);
    await page.evaluateOnNewDocument(instrument);
    await play(page, url);
    const figures = {};
    log('  start: ' + (await Promise.all(['kelvaro-runtime', 'kelvaro-window', 'kelvaro-first-frame']
      .map(async (name) => `${name.slice(8)} ${(await markMs(page, name))?.toFixed(0)} ms`))).join(', '));
    await page.keyboard.press('KeyX');
    const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.hullLeft()');
    await sleep(300);

    // Key to the frame that shows it.
    const latencies = [];
    for (let i = 0; i < 8; ++i) {
      await page.keyboard.press(i % 2 ? 'Digit4' : 'Digit6');
      await waitFor(page, 'looks.hullLeft() === arg', i % 2 ? ship : ship + 10);
      latencies.push(await page.evaluate(() => benchKeyToFrame()));
      await sleep(120);
    }
    figures.keyMs = median(latencies);

    // The first submarine: its pace, its frames and what it costs while it crosses.
    await waitFor(page, `${silverAt} >= 900 && ${silverAt}`, null, 20000);
    const first = await page.evaluate((e) => [performance.now(), eval(e), benchFrames()], silverAt);
    figures.crossShare = await share(browser, 1200);
    const last = await page.evaluate((e) => [performance.now(), eval(e), benchFrames()], silverAt);
    figures.subPeriod = (last[0] - first[0]) / ((first[1] - last[1]) / 6) / 10;
    figures.fps = (last[2] - first[2]) / ((last[0] - first[0]) / 1000);
    figures.memoryMb = residentMb(browserPids(browser));
    await waitFor(page, `${silverAt} < 0`);

    // Nothing moves, between the first submarine and the second (6 s after
    // it): the ship stands, no bomb. Chromium's gamepad polling, which runs
    // for as long as the page listens for pads, is given apart.
    await sleep(300);
    noteLoad();
    [figures.idleShare, figures.padPollShare] = await share(browser, 2000, 'Gamepad polling');

    // A bomb: its pace over 2.5 s.
    await page.keyboard.press('Digit5');
    const bombAt = `looks.blackBelow(${ship + 65})`;
    await waitFor(page, `${bombAt} > 0`);
    const b0 = await page.evaluate((e) => [performance.now(), eval(e)], bombAt);
    await sleep(2500);
    const b1 = await page.evaluate((e) => [performance.now(), eval(e)], bombAt);
    figures.bombPeriod = (b1[0] - b0[0]) / ((b1[1] - b0[1]) / 2) / 100;
    if (page.problems.length) log(`  page problems: ${page.problems.join('; ')}`);
    return figures;
  } finally {
    await browser.close();
  }
}

// First frames, from navigation on, as a player meets them: in a browser
// already running (a fresh one is still starting its own services), each
// navigation in a fresh context (no cache, no service worker, no storage).
// The floor is the bare canvas page's first paint in the same browser.
// `line` (optional): the network conditions, as Chromium's devtools take them.
async function firstFrames(url, floorUrl, line, times) {
  const browser = await launchHere();
  const one = async (target, read) => {
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.setViewport({ width: 1200, height: 800 });
      if (line) {
        const cdp = await page.createCDPSession();
        await cdp.send('Network.enable');
        await cdp.send('Network.emulateNetworkConditions', { offline: false, ...line });
      }
      await quiet(browser);
      await page.goto(target);
      return await read(page);
    } finally {
      await context.close();
    }
  };
  try {
    await sleep(2000);
    const game = [], floor = [];
    for (let i = 0; i < times; ++i) {
      floor.push(await one(floorUrl, async (page) => {
        await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length, { polling: 'raf', timeout: deadline });
        return page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0].startTime);
      }));
      game.push(await one(url, async (page) => {
        await page.waitForSelector('body.playing', { timeout: deadline });
        return markMs(page, 'kelvaro-first-frame');
      }));
    }
    return { game: median(game), floor: median(floor) };
  } finally {
    await browser.close();
  }
}
// Each new context opens a window of its own, and the browser builds that
// window's own pages (its address bar's suggestions are a web page) for
// the next second or so, on the same two cores. A player's window is open
// already when they go to the game: a navigation starts once the browser
// has gone quiet, under 5 % of a core for a quarter of a second.
async function quiet(browser) {
  const end = performance.now() + 10000;
  while (performance.now() < end) if (await share(browser, 250) < 0.05) return;
  log('the browser never went quiet before a navigation');
}
const slowLine = { latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8 };

// The bare canvas page at `fps` (0: a page where nothing changes).
async function measureFloor(floorServer, fps) {
  const browser = await launchHere();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 800 });
    await page.goto(`${floorServer.url}web_floor.html?fps=${fps}`);
    await sleep(1500);
    noteLoad();
    const f0 = await page.evaluate(() => [performance.now(), floorFrames]);
    const cpu = await share(browser, 3000);
    const f1 = await page.evaluate(() => [performance.now(), floorFrames]);
    return { share: cpu, fps: (f1[1] - f0[1]) / ((f1[0] - f0[0]) / 1000), memoryMb: residentMb(browserPids(browser)) };
  } finally {
    await browser.close();
  }
}

async function measureBlank() {
  const browser = await launchHere();
  try {
    await (await browser.newPage()).goto('about:blank');
    await sleep(5000);  // a browser just started settles for a few seconds
    noteLoad();
    return { share: await share(browser, 3000), memoryMb: residentMb(browserPids(browser)) };
  } finally {
    await browser.close();
  }
}

// The desktop game on a private X server: processor share while nothing
// moves and while the first submarine crosses, by the clock from its start.
async function measureDesktop() {
  if (!desktop || !fs.existsSync(desktop)) return null;
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve) => xvfb.stdio[3].once('data', (d) => resolve(`:${String(d).trim()}`)));
  const env = { ...process.env, DISPLAY: display };
  const game = spawn(desktop, [], { env, stdio: 'ignore' });
  const started = performance.now();
  try {
    for (let i = 0; i < 100; ++i) {
      try {
        execFileSync('xdotool', ['search', '--name', 'Kelvaro - as coded', 'windowfocus', '--sync', 'key', 'x'], { env, stdio: 'ignore' });
        break;
      } catch { await sleep(100); }
    }
    const shareOfGame = async (fromMs, toMs) => {
      await sleep(started + fromMs - performance.now());
      const cpu0 = processNs([game.pid]), t0 = performance.now();
      await sleep(toMs - fromMs);
      return (processNs([game.pid]) - cpu0) / 1e6 / (performance.now() - t0);
    };
    const idle = await shareOfGame(2500, 4500);
    const cross = await shareOfGame(6300, 7500);  // the first submarine comes in at 6 s and takes about 1.9 s
    return { idleShare: idle, crossShare: cross, memoryMb: residentMb([game.pid]) };
  } finally {
    game.kill();
    xvfb.kill();
  }
}

// The files' size, raw and gzipped, in KB.
function size(folder, files) {
  let raw = 0, gzipped = 0;
  for (const name of files) {
    const body = fs.readFileSync(path.join(folder, name));
    raw += body.length;
    gzipped += zlib.gzipSync(body, { level: 9 }).length;
  }
  return `${(raw / 1024).toFixed(0)} KB / ${(gzipped / 1024).toFixed(0)} KB`;
}

// A measurement that fails (a deadline passed on a very busy machine) is
// logged and left out of the medians; the rest of the run goes on.
async function attempt(measure, empty) {
  try {
    return await measure();
  } catch (e) {
    log(`  not measured: ${e.message}`);
    return empty;
  }
}

const servers = {}, urls = {};
for (const [name, folder, , open] of builds) {
  servers[name] = await startServer(folder);
  urls[name] = open(servers[name]);
}
const floorServer = await startServer(path.join(root, 'bench'));
const rounds = [];
try {
  for (let i = 0; i < runs; ++i) {
    const round = { game: {}, slow: {} };
    const order = i % 2 ? [...builds].reverse() : builds;
    for (const [name] of order) {
      log(`round ${i + 1} of ${runs}: ${name}`);
      round.game[name] = await attempt(() => measureGame(urls[name]), {});
    }
    const fps = Math.round(median(Object.values(round.game).map((g) => g.fps))) || 60;
    log(`round ${i + 1}: the floor at ${fps} frames a second, a blank page, slow starts`);
    round.floor = await attempt(() => measureFloor(floorServer, fps), {});
    round.blank = await attempt(measureBlank, {});
    round.first = {};
    for (const [name] of order) {
      round.first[name] = await attempt(() => firstFrames(urls[name], `${floorServer.url}web_floor.html`, null, 3), {});
      round.slow[name] = await attempt(() => firstFrames(urls[name], `${floorServer.url}web_floor.html`, slowLine, 1), {});
    }
    rounds.push(round);
    log(`round ${i + 1}: ${JSON.stringify(round)}`);
  }
} finally {
  for (const server of [...Object.values(servers), floorServer]) await server.close();
}
log('desktop run');
const desk = await measureDesktop();

const pct = (x) => (Number.isFinite(x) ? `${(100 * x).toFixed(1)} %` : 'n/a');
const ms = (x) => (Number.isFinite(x) ? `${x.toFixed(0)} ms` : 'n/a');
const mb = (x) => (Number.isFinite(x) ? `${x.toFixed(0)} MB` : 'n/a');
// The median over the rounds, and each round's value in brackets.
const cell = (get, format) => {
  const values = rounds.map(get);
  return runs > 1 ? `${format(median(values))} (${values.map(format).join(', ')})` : format(values[0]);
};
const game = (key, format) => builds.map(([name]) => cell((r) => r.game[name][key], format));
const blankCols = (floor, blank) => [floor, blank];
const rows = [
  ['first frame from navigation, fresh context, local host (floor: the bare page\'s first paint)',
   cell((r) => r.first[builds[0][0]].floor, ms), '', ...builds.map(([n]) => cell((r) => r.first[n].game, ms)), '', '≤ 500 ms'],
  ['first frame at 1.6 Mbit/s, 150 ms latency', cell((r) => r.slow[builds[0][0]].floor, ms), '',
   ...builds.map(([n]) => cell((r) => r.slow[n].game, ms)), '', '≤ 1500 ms'],
  ['submarine step period / nominal (10 ms)', '', '', ...game('subPeriod', (x) => x.toFixed(3)), '', '≤ 1.05'],
  ['bomb step period / nominal (100 ms)', '', '', ...game('bombPeriod', (x) => x.toFixed(3)), '', '≤ 1.02'],
  ['key to the frame that shows it', '', '', ...game('keyMs', (x) => `${x.toFixed(1)} ms`), '', '< 16.7 ms'],
  ['processor, nothing moving (all processes, of one core)', '', cell((r) => r.blank.share, pct), ...game('idleShare', pct),
   desk ? pct(desk.idleShare) : '', '≤ 0.3 %'],
  ['the same over the blank page of the same round', '', '', ...builds.map(([n]) => cell((r) => r.game[n].idleShare - r.blank.share, pct)),
   '', ''],
  ['of which Chromium\'s "Gamepad polling" thread (runs while the page listens for pads)', '', '',
   ...game('padPollShare', pct), '', ''],
  ['processor, a submarine crossing', cell((r) => r.floor.share, pct), '', ...game('crossShare', pct),
   desk ? pct(desk.crossShare) : '', 'vs the floor'],
  ['the crossing over the floor of the same round', '1', '', ...builds.map(([n]) => cell((r) => r.game[n].crossShare / r.floor.share, (x) => `${x.toFixed(2)}x`)),
   '', '≤ 1.0x'],
  ['frames a second during the crossing', cell((r) => r.floor.fps, (x) => x.toFixed(0)), '', ...game('fps', (x) => x.toFixed(0)), '', ''],
  ['memory, all processes resident / the game process', cell((r) => r.floor.memoryMb, mb), cell((r) => r.blank.memoryMb, mb),
   ...game('memoryMb', mb), desk ? mb(desk.memoryMb) : '', ''],
  ['memory over the blank page of the same round', '', '', ...builds.map(([n]) => cell((r) => r.game[n].memoryMb - r.blank.memoryMb, (x) => `${x >= 0 ? '+' : ''}${x.toFixed(0)} MB`)),
   '', '≤ +64 MB'],
  ['what a visit downloads, raw / gzipped', '', '', ...builds.map(([, folder, files]) => size(folder, files)), '', ''],
  ['the game in one file, kelvaro.html, raw / gzipped', '', '', ...builds.map(([name, folder]) =>
    (name === 'one thread' && fs.existsSync(path.join(folder, 'kelvaro.html')) ? size(folder, ['kelvaro.html']) : '')), '', ''],
];
console.log(`Headless Chromium, ${runs} rounds (median, then each round); every figure counts all of the browser's processes.`);
console.log(`Load average (1 min) at the measurements: ${Math.min(...loads).toFixed(1)} to ${Math.max(...loads).toFixed(1)}.\n`);
console.log(`| figure | floor (bare canvas page) | blank page | ${builds.map(([n]) => n).join(' | ')} | X11 desktop | goal |`);
console.log(`|---|---|---|${builds.map(() => '---|').join('')}---|---|`);
for (const r of rows) console.log(`| ${r.join(' | ')} |`);
