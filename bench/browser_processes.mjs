// A headless browser's processes, read from /proc: for the browser benches.
import fs from 'node:fs';

// The browser's process and every process under it.
export function browserPids(browser) {
  const parent = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch { /* gone */ }
  }
  const pids = [String(browser.process().pid)];
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, ppid] of parent)
      if (pids.includes(ppid) && !pids.includes(pid)) { pids.push(pid); grew = true; }
  }
  return pids;
}
