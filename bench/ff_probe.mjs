import { launch, startServer, openPage, play, site } from '../tests/web/browser.mjs';
const runs = Number(process.argv[2] || 5);
const server = await startServer(process.argv[3] || site, { port: 0, isolation: true });
function hook() {
  window.probe = [];
  const t = (what) => probe.push([what, performance.now()]);
  const W = window.Worker;
  let n = 0;
  window.Worker = function(url, opts) {
    const id = n++;
    t('worker' + id + ' new');
    const w = new W(url, opts);
    let first = true;
    w.addEventListener('message', (e) => { if (first) { first = false; t('worker' + id + ' 1st msg ' + (e.data && e.data.cmd || typeof e.data)); } });
    return w;
  };
  window.Worker.prototype = W.prototype;
  document.addEventListener('DOMContentLoaded', () => t('DOMContentLoaded'));
}
const all = [];
for (let i = 0; i < runs; ++i) {
  const browser = await launch();
  try {
    const page = await openPage(browser);
    await page.evaluateOnNewDocument(hook);
    await play(page, server.url);
    const r = await page.evaluate(() => {
      const out = [];
      const nav = performance.getEntriesByType('navigation')[0];
      out.push(['nav responseEnd', nav.responseEnd]);
      for (const e of performance.getEntriesByType('resource')) out.push(['res ' + e.name.split('/').pop().slice(0, 40), e.fetchStart, e.responseEnd]);
      for (const e of performance.getEntriesByType('mark')) out.push([e.name, e.startTime]);
      for (const p of probe) out.push(p);
      return out.sort((a, b) => a[1] - b[1]);
    });
    all.push(r);
    console.log('--- run ' + i);
    for (const x of r) console.log(x[0].padEnd(44), x.slice(1).map((v) => v.toFixed(0)).join(' .. '));
  } finally { await browser.close(); }
}
server.close?.();
process.exit(0);
