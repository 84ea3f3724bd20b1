// Takes the README's screenshot of the game in a browser: the built site in
// headless Chromium, played a moment (a key takes the title away, the ship
// moves, bombs sink, the first submarine comes in), the page captured.
// Usage: node tests/web/screenshot.mjs [OUTPUT.png]   (scripts/web.sh --screenshot)
import { launch, startServer, openPage, play, waitFor, sleep, deadline } from './browser.mjs';

const output = process.argv[2] || 'docs/web-screenshot.png';
const server = await startServer((await import('./browser.mjs')).site);
const browser = await launch();
try {
  const page = await openPage(browser, { width: 1153, height: 801 });
  await play(page, server.url);
  await page.keyboard.press('Digit6');
  await waitFor(page, 'looks.pixel(30, 600).join() === "0,255,255"');
  for (const key of ['Digit6', 'Digit6', 'Digit5', 'Digit4', 'Digit5', 'Digit4', 'Digit4', 'Digit5']) {
    await page.keyboard.press(key);
    await sleep(400);
  }
  // The first submarine, well into the sea.
  await waitFor(page, 'looks.find(385, [192, 192, 192]) >= 0 && looks.find(385, [192, 192, 192]) < 950', null, deadline + 6000);
  await page.screenshot({ path: output });
  if (page.problems.length) throw new Error(page.problems.join('\n'));
  console.log(`Saved ${output}`);
} finally {
  await browser.close();
  await server.close();
}
