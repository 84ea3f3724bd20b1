// Measures the game in headless Chromium and, in the same run, the X11
// desktop game beside it; prints one markdown table (figure | browser |
// desktop | goal). scripts/web.sh --bench builds the site and runs it.
//
// The browser's figures come from the canvas as the page shows it: the
// page's own marks (first frame), its calls that copy frames onto the
// canvas (key to changed pixels), the positions of the submarine and a bomb
// read at two moments (step periods), and /proc for Chromium's renderer
// processes (processor share, peak memory).
// Settings (environment): KELVARO_SITE, CHROMIUM, BENCH_RUNS (default 3),
// BENCH_DESKTOP (the desktop binary, default build/app/kelvaro; "" skips it).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { spawn, execFileSync } from 'node:child_process';
import { launch, startServer, openPage, play, waitFor, sleep, site, root } from '../tests/web/browser.mjs';

const runs = Number(process.env.BENCH_RUNS || 3);
const desktop = process.env.BENCH_DESKTOP ?? path.join(root, 'build/app/kelvaro');
const log = (text) => process.stderr.write(`[web bench] ${text}\n`);
const median = (values) => {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  return v.length ? v[Math.floor(v.length / 2)] : NaN;
};

// Time on a processor of whole processes, in nanoseconds.
function processNs(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      for (const tid of fs.readdirSync(`/proc/${pid}/task`))
        total += Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
    } catch { /* ended meanwhile */ }
  }
  return total;
}

function peakKb(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+)/);
      if (m) total += Number(m[1]);
    } catch { /* ended */ }
  }
  return total;
}

// Chromium's renderer processes of this browser (its profile folder is in
// each one's command line).
function rendererPids(browser) {
  const profile = browser.process().spawnargs.find((a) => a.startsWith('--user-data-dir='));
  const pids = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (cmd.includes('--type=renderer') && (!profile || cmd.includes(profile))) pids.push(pid);
    } catch { /* gone */ }
  }
  return pids;
}

// Every copy of a frame onto the canvas and every key, with their moments.
function instrument() {
  window.benchPuts = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    benchPuts.push(performance.now());
    return put.apply(this, args);
  };
  window.benchKeys = [];
  window.addEventListener('keydown', (e) => benchKeys.push(e.timeStamp), true);
}

const silverAt = 'looks.find(385, [192, 192, 192])';

async function measureBrowser(browser, server) {
  const page = await openPage(browser);
  await page.evaluateOnNewDocument(instrument);
  await play(page, server.url);
  const figures = {};
  figures.firstFrameMs = await page.evaluate(() => performance.getEntriesByName('kelvaro-first-frame')[0].startTime);
  // Where the start went: the page's marks, from navigation on.
  log('start: ' + await page.evaluate(() => ['kelvaro-runtime', 'kelvaro-window', 'kelvaro-first-frame']
    .map((name) => `${name.slice(8)} ${performance.getEntriesByName(name)[0]?.startTime.toFixed(0)} ms`).join(', ')));
  await page.keyboard.press('KeyX');
  const ship = await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255" && looks.hullLeft()');
  await sleep(300);

  // Key to changed pixels: from each key's event to the next copy onto the canvas.
  const latencies = [];
  for (let i = 0; i < 8; ++i) {
    await page.keyboard.press(i % 2 ? 'Digit4' : 'Digit6');
    await waitFor(page, 'looks.hullLeft() === arg', i % 2 ? ship : ship + 10);
    latencies.push(await page.evaluate(() => {
      const key = benchKeys[benchKeys.length - 1];
      const put = benchPuts.find((t) => t >= key);
      return put - key;
    }));
    await sleep(120);
  }
  figures.keyMs = median(latencies);

  // Nothing moves: the ship stands, no bomb, no submarine yet.
  const pids = rendererPids(browser);
  let cpu0 = processNs(pids), t0 = performance.now();
  await sleep(2000);
  figures.idleShare = (processNs(pids) - cpu0) / 1e6 / (performance.now() - t0);

  // The first submarine: its pace and what it costs while it crosses.
  await waitFor(page, `${silverAt} >= 900 && ${silverAt}`, null, 20000);
  const first = await page.evaluate((e) => [performance.now(), eval(e)], silverAt);
  cpu0 = processNs(pids); t0 = performance.now();
  await sleep(1200);
  figures.crossShare = (processNs(pids) - cpu0) / 1e6 / (performance.now() - t0);
  const last = await page.evaluate((e) => [performance.now(), eval(e)], silverAt);
  figures.subPeriod = (last[0] - first[0]) / ((first[1] - last[1]) / 6) / 10;
  await waitFor(page, `${silverAt} < 0`);

  // A bomb: its pace over 2.5 s.
  await page.keyboard.press('Digit5');
  const bombAt = `looks.blackBelow(${ship + 65})`;
  await waitFor(page, `${bombAt} > 0`);
  const b0 = await page.evaluate((e) => [performance.now(), eval(e)], bombAt);
  await sleep(2500);
  const b1 = await page.evaluate((e) => [performance.now(), eval(e)], bombAt);
  figures.bombPeriod = (b1[0] - b0[0]) / ((b1[1] - b0[1]) / 2) / 100;
  figures.peakMb = peakKb(pids) / 1024;
  if (page.problems.length) log(`page problems: ${page.problems.join('; ')}`);
  await page.close();
  return figures;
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
    const share = async (fromMs, toMs) => {
      await sleep(started + fromMs - performance.now());
      const cpu0 = processNs([game.pid]), t0 = performance.now();
      await sleep(toMs - fromMs);
      return (processNs([game.pid]) - cpu0) / 1e6 / (performance.now() - t0);
    };
    const idle = await share(2500, 4500);
    const cross = await share(6300, 7500);  // the first submarine comes in at 6 s and takes about 1.9 s
    return { idleShare: idle, crossShare: cross, peakMb: peakKb([game.pid]) / 1024 };
  } finally {
    game.kill();
    xvfb.kill();
  }
}

function siteSize() {
  let raw = 0, gzipped = 0;
  for (const name of fs.readdirSync(site)) {
    const body = fs.readFileSync(path.join(site, name));
    raw += body.length;
    gzipped += zlib.gzipSync(body, { level: 9 }).length;
  }
  return { raw, gzipped };
}

const server = await startServer(site);
const browser = await launch();
const measured = [];
try {
  for (let i = 0; i < runs; ++i) {
    log(`browser run ${i + 1} of ${runs}`);
    measured.push(await measureBrowser(browser, server));
  }
} finally {
  await browser.close();
  await server.close();
}
log('desktop run');
const desk = await measureDesktop();
const web = Object.fromEntries(Object.keys(measured[0]).map((k) => [k, median(measured.map((m) => m[k]))]));
const size = siteSize();
const pct = (x) => (Number.isFinite(x) ? `${(100 * x).toFixed(1)} %` : 'n/a');
const rows = [
  ['start to the first frame on the canvas', `${web.firstFrameMs.toFixed(0)} ms`, '', '≤ 1000 ms'],
  ['submarine step period / nominal (10 ms)', web.subPeriod.toFixed(3), '', '≤ 1.05'],
  ['bomb step period / nominal (100 ms)', web.bombPeriod.toFixed(3), '', '≤ 1.02'],
  ['key to changed pixels on the canvas', `${web.keyMs.toFixed(1)} ms`, '', '< 16.7 ms'],
  ['processor share, nothing moving (of one core)', pct(web.idleShare), desk ? pct(desk.idleShare) : '', 'near 0'],
  ['processor share, a submarine crossing', pct(web.crossShare), desk ? pct(desk.crossShare) : '', 'vs desktop'],
  ['peak memory (renderer processes / game process)', `${web.peakMb.toFixed(0)} MB`, desk ? `${desk.peakMb.toFixed(0)} MB` : '', ''],
  ['site size, raw / gzipped', `${(size.raw / 1024).toFixed(0)} KB / ${(size.gzipped / 1024).toFixed(0)} KB`, '', '≤ 1.5 MB / 600 KB'],
];
console.log(`Median of ${runs} browser runs (headless Chromium); the desktop column is the X11 game under Xvfb, same run.\n`);
console.log('| figure | browser | X11 desktop | goal |\n|---|---|---|---|');
for (const r of rows) console.log(`| ${r.join(' | ')} |`);
