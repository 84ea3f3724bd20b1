// A static web server for the built site, on 127.0.0.1, with the two
// isolation headers a page needs to run WebAssembly threads, and
// Cross-Origin-Resource-Policy: cross-origin for an isolated page of another
// site that shows the game in a frame.
// Usage: node scripts/web-serve.mjs SITE_DIR [--port N] [--no-isolation]
import { startServer } from '../tests/web/server.mjs';

const args = process.argv.slice(2);
const root = args.find((a) => !a.startsWith('--')) || 'build-web/site';
const portAt = args.indexOf('--port');
const port = portAt >= 0 ? Number(args[portAt + 1]) : 8080;
const server = await startServer(root, { port, isolation: !args.includes('--no-isolation') });
console.log(`Kelvaro is served at ${server.url}  (Ctrl+C ends it)`);
