// Where a browser's processor time goes while the game shows nothing
// moving: every thread of every process of headless Chromium, by name, its
// time on a processor (schedstat) and its wake-ups over a few seconds. A
// diagnosis beside bench/web_measure.mjs, not a figure with a goal.
//
//   node bench/web_threads.mjs [game | game-without-pads | blank] [seconds]
//
// game-without-pads drops the page's gamepad listeners, to show what
// listening for gamepads costs the browser: Chromium polls for pads on a
// thread of its own ("Gamepad polling") for as long as a page listens.
// KELVARO_SITE names the site (default build-web/site).
import fs from 'node:fs';
import { launch, startServer, openPage, play, sleep, site } from '../tests/web/browser.mjs';
import { browserPids } from './browser_processes.mjs';

const mode = process.argv[2] || 'game';
const seconds = Number(process.argv[3] || 4);

// Each thread: "process type:thread name", ms on a processor, voluntary switches.
function threadsOf(pids) {
  const out = new Map();
  for (const pid of pids) {
    try {
      const type = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=([a-z-]+)/)?.[1] ?? 'browser';
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        const task = `/proc/${pid}/task/${tid}`;
        const stat = fs.readFileSync(`${task}/stat`, 'utf8');
        const name = `${type}:${stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))}`;
        const ms = Number(fs.readFileSync(`${task}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
        const wakes = Number(/voluntary_ctxt_switches:\s+(\d+)/.exec(fs.readFileSync(`${task}/status`, 'utf8'))[1]);
        out.set(`${pid}/${tid}`, { name, ms, wakes });
      }
    } catch { /* a process or thread that ended meanwhile */ }
  }
  return out;
}

const server = await startServer(site);
const browser = await launch();
try {
  const page = await openPage(browser);
  if (mode === 'game-without-pads')
    await page.evaluateOnNewDocument(() => {
      const add = EventTarget.prototype.addEventListener;
      EventTarget.prototype.addEventListener = function(type, ...rest) {
        if (!type.startsWith('gamepad')) return add.call(this, type, ...rest);
      };
    });
  if (mode === 'blank') {
    await page.goto('about:blank');
    await sleep(5000);  // a browser just started settles for a few seconds
  } else {
    await play(page, server.url);
    await page.keyboard.press('KeyX');  // the scene, before the first submarine
    await sleep(500);
  }
  const before = threadsOf(browserPids(browser));
  await sleep(seconds * 1000);
  const after = threadsOf(browserPids(browser));
  const byName = new Map();
  for (const [key, now] of after) {
    const then = before.get(key);
    if (!then) continue;
    const sum = byName.get(now.name) ?? { ms: 0, wakes: 0, threads: 0 };
    sum.ms += now.ms - then.ms;
    sum.wakes += now.wakes - then.wakes;
    sum.threads += 1;
    byName.set(now.name, sum);
  }
  const rows = [...byName].filter(([, s]) => s.ms >= 1 || s.wakes >= 20).sort((a, b) => b[1].ms - a[1].ms);
  const total = [...byName.values()].reduce((t, s) => t + s.ms, 0);
  console.log(`${mode}, ${seconds} s: all threads ${(total / (10 * seconds)).toFixed(2)} % of a core`);
  console.log('| thread | % of a core | wake-ups a second | threads |\n|---|---|---|---|');
  for (const [name, s] of rows)
    console.log(`| ${name} | ${(s.ms / (10 * seconds)).toFixed(2)} | ${(s.wakes / seconds).toFixed(0)} | ${s.threads} |`);
} finally {
  await browser.close();
  server.close?.();
}
