// The page around the game: it checks that this browser and this host can
// run it, says in one sentence what to do when they cannot, starts it, gives
// the game's canvas the largest box of the scene's shape that the window
// has room for, with the buttons around it (never over it), and registers
// the service worker that keeps the site for offline play and stands in for
// missing isolation headers.
'use strict';
(function() {
  const width = 1073, height = 721;  // the scene, as the game paints it
  const stage = document.getElementById('stage');
  const intro = document.getElementById('intro');
  const canvas = document.getElementById('game');
  const touch = document.getElementById('touch');
  const fullscreen = document.getElementById('fullscreen');
  const turn = document.getElementById('turn');
  const message = document.getElementById('message');
  // The block that holds the whole game's code on the page that plays
  // opened as a file, kelvaro.html; on the site's own page, none.
  const gameInPage = document.getElementById('kelvaro-one-file');
  let stopped = false;

  // A frame sandboxed without allow-same-origin (a portal may show games
  // so) has neither service workers nor storage: reading either throws.
  function serviceWorkers() {
    try {
      return navigator.serviceWorker || null;
    } catch (e) {
      return null;
    }
  }
  const session = {
    get: (key) => { try { return sessionStorage.getItem(key); } catch (e) { return null; } },
    set: (key, value) => { try { sessionStorage.setItem(key, value); } catch (e) {} },
    remove: (key) => { try { sessionStorage.removeItem(key); } catch (e) {} },
  };

  // The sentence, in pieces: plain text, {code} shown as code, {link, text}
  // a link to the address `link` (in a tab of its own with `away`).
  function say(...pieces) {
    stopped = true;
    message.textContent = '';
    for (const piece of pieces) {
      if (typeof piece === 'string') {
        message.appendChild(document.createTextNode(piece));
      } else if (piece.code) {
        message.appendChild(document.createElement('code')).textContent = piece.code;
      } else {
        const link = message.appendChild(document.createElement('a'));
        link.href = piece.link;
        link.textContent = piece.text;
        if (piece.away) {
          link.target = '_blank';
          link.rel = 'noopener';
        }
      }
    }
    message.hidden = false;
    canvas.hidden = true;
    touch.hidden = true;
    document.body.classList.add('stopped');
    fit();
  }
  window.KelvaroSay = say;

  const touchScreen = navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;

  // ---- The layout --------------------------------------------------------

  const gap = 8;                         // between the scene and the buttons
  const padWidth = 96, padHeight = 64;   // a touch button, in a row under the scene
  const fullHeight = 40;                 // the full screen button

  // CSS pixels per scene pixel of the canvas's box in a room of `roomX` x
  // `roomY` CSS pixels: the largest box of the scene's shape. The canvas
  // holds that box's device pixels, and the game shows the scene in them
  // by its own rule (crisp whole blocks, or smooth, black around).
  function sceneScale(roomX, roomY) {
    return Math.max(0, Math.min(roomX / width, roomY / height));
  }

  function fullscreenElement() { return document.fullscreenElement || document.webkitFullscreenElement || null; }

  // The scene's scale and the buttons' places in a room of w x h of a
  // window held upright (`portrait`) or not: under the scene, or beside it
  // where that leaves the scene larger.
  function layout(w, h, portrait) {
    const rowHeight = touchScreen ? padHeight : fullscreen.hidden ? 0 : fullHeight;
    const turnHeight = portrait ? turn.offsetHeight + gap : 0;
    const below = { beside: false, portrait, scale: sceneScale(w, h - (rowHeight ? rowHeight + gap : 0) - turnHeight) };
    if (!touchScreen) return below;
    const beside = { beside: true, portrait, scale: sceneScale(w - 2 * (padWidth + gap), h) };
    return beside.scale > below.scale ? beside : below;
  }

  // The grid's rows: the scene, the buttons' row if any, the hint to turn.
  // Beside the scene, help sits under full screen, above steer left.
  function areas(chosen) {
    if (stopped) return ['scene'];
    if (chosen.beside) return ['full scene drop', 'help scene drop', 'left scene right'];
    if (!touchScreen) return fullscreen.hidden ? ['scene'] : ['scene', 'full'];
    return ['scene scene scene scene scene', 'left drop right help full'].concat(chosen.portrait ? ['turn turn turn turn turn'] : []);
  }

  // The height the stylesheet leaves the game's part of the page (page.css
  // places the introduction): the stage's own, or, under the introduction,
  // the rest of the window.
  function roomHeight(full, h) {
    if (full || stopped) return h;
    if (getComputedStyle(intro).order !== '1') return Math.max(0, h - intro.offsetHeight);
    return stage.clientHeight;
  }

  function fit() {
    const full = fullscreenElement() === stage;
    // The layout viewport: a phone's zoom does not change it.
    const w = document.documentElement.clientWidth, h = document.documentElement.clientHeight;
    const portrait = touchScreen && h > w;
    turn.hidden = !portrait || stopped;
    const chosen = layout(w, roomHeight(full, h), portrait);
    stage.classList.toggle('beside', chosen.beside);
    stage.style.gridTemplateAreas = areas(chosen).map((row) => `"${row}"`).join(' ');
    stage.classList.toggle('touch', touchScreen);
    stage.style.setProperty('--gap', gap + 'px');
    stage.style.setProperty('--full-height', fullHeight + 'px');
    const sceneWidth = width * chosen.scale, sceneHeight = height * chosen.scale;
    if (chosen.beside) {
      const column = (w - sceneWidth) / 2 - 2 * gap;
      stage.style.setProperty('--pad-width', Math.min(140, column) + 'px');
      stage.style.setProperty('--pad-height', Math.min(160, (h - 3 * gap - fullHeight) / 2) + 'px');
    } else {
      stage.style.setProperty('--pad-width', Math.min(padWidth, (w - 6 * gap) / 5) + 'px');
      stage.style.setProperty('--pad-height', padHeight + 'px');
    }
    // Whole device pixels: the canvas's pixels lie on the screen's, one each.
    const ratio = window.devicePixelRatio || 1;
    canvas.style.width = Math.floor(sceneWidth * ratio) / ratio + 'px';
    canvas.style.height = Math.floor(sceneHeight * ratio) / ratio + 'px';
  }

  // ---- Full screen: the game's part of the page ---------------------------

  function fullscreenButton() {
    const enabled = document.fullscreenEnabled || document.webkitFullscreenEnabled;
    fullscreen.hidden = !enabled;
    if (!enabled) return;
    const label = fullscreen.querySelector('span');
    const changed = () => {
      label.textContent = fullscreenElement() ? 'leave full screen' : 'full screen';
      fit();
    };
    fullscreen.addEventListener('click', () => {
      fullscreen.blur();  // the keys stay the game's
      if (fullscreenElement()) {
        (document.exitFullscreen || document.webkitExitFullscreen).call(document);
        return;
      }
      const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
      Promise.resolve(request.call(stage, { navigationUI: 'hide' }))
        .then(() => { if (touchScreen && screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape'); })
        .catch(() => {});  // a phone that will not turn keeps its own
    });
    document.addEventListener('fullscreenchange', changed);
    document.addEventListener('webkitfullscreenchange', changed);
  }

  // ---- Starting the game ---------------------------------------------------

  // The service worker keeps the site for offline play; where the host
  // sends no isolation headers, it adds them, and the page reloads once
  // under it. In another site's frame it keeps nothing: offline play is for
  // the game's own page, and a frame it cannot isolate; there it would only
  // download every file a second time.
  function serviceWorker() {
    if (!window.isSecureContext || window.self !== window.top || !serviceWorkers()) return null;
    return serviceWorkers().register('service-worker.js');
  }

  // Where it cannot, the game plays without threads (`fallBack`).
  function isolate(registration, fallBack) {
    session.set('kelvaro-isolation-tried', '1');
    // The page loaded under it is isolated. (It takes over no page already
    // open: a game's threads started before and after it would differ.)
    registration.then((r) => {
      const worker = r.installing || r.waiting || r.active;
      const ready = () => {
        if (worker.state === 'activated') location.reload();
        if (worker.state === 'redundant') fallBack();
      };
      worker.addEventListener('statechange', ready);
      ready();
    }, fallBack);
  }

  // The site's page opened from the disk: its game comes from a web server,
  // but kelvaro.html, the game in one file, plays opened as a file. Named,
  // and once it is seen beside this page, a link to it.
  function openedAsFile() {
    const sentence = (oneFile) => say(
      'This page was opened as a file, and the game it shows has to come from a web server; ',
      oneFile, ', the whole game in one file beside it, plays opened as a file. ' +
      'Or serve this folder with any static web server, for example ', { code: 'python3 -m http.server 8000' },
      ' run in this folder, then open http://localhost:8000/ in the browser.');
    sentence('kelvaro.html');
    const beside = document.head.appendChild(document.createElement('link'));
    beside.rel = 'preload';
    beside.as = 'fetch';
    beside.href = 'kelvaro.html';
    beside.onload = () => sentence({ link: 'kelvaro.html', text: 'kelvaro.html' });
  }

  function start() {
    if (location.protocol === 'file:' && !gameInPage) {
      openedAsFile();
      return;
    }
    // A frame sandboxed without allow-same-origin has no origin ("null"):
    // the browser refuses it the game's files from this page's own host.
    // (The one file, kelvaro.html, has them all inside.)
    if (window.origin === 'null' && !gameInPage) {
      say('The page that shows this game in a frame keeps it from loading its files: ' +
          'the frame is sandboxed without allow-same-origin. Play it on a page of its own: ',
          { link: location.href, text: location.href, away: true }, '.');
      return;
    }
    // A browser that runs this script (async functions, classes) is one of
    // the last eight years, all of which run WebAssembly: where it is
    // missing, it was turned off.
    if (typeof WebAssembly !== 'object') {
      say('WebAssembly, which the game is made of, is turned off in this browser (as strict security settings do, ' +
          'such as Safari\'s Lockdown Mode or Edge\'s enhanced security): allow it for this page, or open the game in another browser.');
      return;
    }
    // The game in one file fetches nothing: no manifest, no service worker.
    if (gameInPage) {
      runGameInPage();
      return;
    }
    // The web app's manifest, from a web host only: a file's is refused.
    const manifest = document.head.appendChild(document.createElement('link'));
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    // The build was chosen in the page's head (index.html), which asked for its files.
    if (window.KelvaroBuild === 'isolate') {
      isolate(serviceWorker(), () => {
        window.KelvaroBuild = 'one-thread';
        window.KelvaroFiles = null;
        run();
      });
      return;
    }
    run();
  }

  // Either build: the service worker only keeps the site for offline play
  // now. It fetches and stores every file as it installs, so it starts
  // once the title picture shows, when the page is idle, not beside the
  // game's own start.
  function run() {
    window.KelvaroShown = () => {
      leaveKeptAddress();
      (window.requestIdleCallback || setTimeout)(() => {
        const registration = serviceWorker();
        if (registration) registration.catch((e) => console.warn('kelvaro: no service worker:', e.message));
      });
    };
    session.remove('kelvaro-isolation-tried');
    window.Module = gameModule();
    loadGame();
  }

  // What the page tells the game's code as it starts, and hears from it.
  function gameModule() {
    let lastError = '';
    return {
      onRuntimeInitialized: () => performance.mark('kelvaro-runtime'),
      print: (text) => console.log(text),
      printErr: (text) => {
        console.error(text);
        if (text.startsWith('kelvaro: ')) lastError = text.slice('kelvaro: '.length);
      },
      onAbort: (what) => {
        say('The game stopped after a failure (' + what + '). Reload the page to play again.');
      },
      onExit: (status) => {
        if (status !== 0 && !stopped)
          say('The game could not go on: ' + (lastError || 'it ended with status ' + status) +
              '. Reload the page to try again.');
      },
    };
  }

  // kelvaro.html: the game's code, its WebAssembly inside, is in the page.
  function runGameInPage() {
    window.Module = gameModule();
    const script = document.createElement('script');
    script.textContent = gameInPage.textContent;
    document.body.appendChild(script);
  }

  // The game's code is fetched once: the page and every worker of the game
  // start from the same copy, not each from the host. Its WebAssembly is
  // fetched at the same time and compiled while it streams in. All three
  // are on their way from the page's head already (index.html), a round
  // trip sooner than this script.
  function loadGame() {
    // The build's files, as the page's head named them.
    const names = window.KelvaroBuilds[window.KelvaroBuild];
    const files = window.KelvaroFiles || names.map((name) => fetch(name, { cache: 'no-cache' }));
    const [wasmName, codeName, workerName] = names;
    const [wasm, codeFile, workerFile] = files;
    const failed = (e) => gameFilesFailed(e instanceof FileFailure ? e : new FileFailure(codeName, 'did not run (' + e.message + ')'));
    Module.instantiateWasm = (imports, receive) => {
      awaited(wasmName, arrived(wasmName, wasm).then((answer) => compileWasm(answer, imports)))
        .then((r) => receive(r.instance, r.module), failed);
      return {};
    };
    const blob = (name, file) => (name ? awaited(name, arrived(name, file).then((r) => r.blob())) : Promise.resolve(null));
    Promise.all([blob(codeName, codeFile), blob(workerName, workerFile)]).then(([code, worker]) => {
      const workerUrl = worker && URL.createObjectURL(worker);
      Module.mainScriptUrlOrBlob = code;
      Module.locateFile = (name) => (name === workerName ? workerUrl : new URL(name, location.href).href);
      const script = document.createElement('script');
      script.src = URL.createObjectURL(code);
      script.onerror = () => failed(new FileFailure(codeName, 'did not run'));
      document.body.appendChild(script);
    }, failed);
  }

  // ---- A game file that fails ------------------------------------------------

  // Which of the game's files failed, and why: `cause` follows the file's
  // name in a sentence ("is missing on this host (404)").
  class FileFailure extends Error {
    constructor(file, cause) {
      super(file + ': ' + cause);
      this.file = file;
      this.cause = cause;
    }
  }

  // The host's answer for `name`, if it is one to use.
  function arrived(name, answer) {
    return answer.then((r) => {
      if (r.ok) return r;
      throw new FileFailure(name, r.status === 404 || r.status === 410 ? `is missing on this host (${r.status})`
                                                                      : `came with the status ${r.status} from this host`);
    }, () => { throw new FileFailure(name, 'did not come: this host did not answer'); });
  }

  // The WebAssembly starts with these four bytes: "\0asm".
  function isWebAssembly(bytes) {
    const start = new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength));
    return start.length === 4 && start[0] === 0 && start[1] === 0x61 && start[2] === 0x73 && start[3] === 0x6d;
  }

  // The game's WebAssembly, compiled while it streams in where the host
  // sends it as application/wasm, which streaming needs; sent as any other
  // type (many plain hosts do), compiled from its bytes. What is not
  // WebAssembly at all (an error page in its place) fails by name.
  function compileWasm(answer, imports) {
    const type = (answer.headers.get('Content-Type') || '').split(';')[0].trim().toLowerCase();
    const notWasm = () => new FileFailure('kelvaro.wasm', `is not WebAssembly (this host sent ${type || 'something with no type'} in its place)`);
    const compileFailed = (e) => {
      if (e instanceof WebAssembly.LinkError) throw new FileFailure('kelvaro.wasm', 'does not belong with kelvaro.js: they come from two versions of the game');
      if (e instanceof WebAssembly.CompileError) throw notWasm();
      throw e;
    };
    if (type === 'application/wasm') return WebAssembly.instantiateStreaming(answer, imports).catch(compileFailed);
    console.warn(`kelvaro: this host sends kelvaro.wasm as ${type || 'no type'}, not application/wasm: compiled from its bytes, not as it streams in`);
    return answer.arrayBuffer().then((bytes) => {
      if (!isWebAssembly(bytes)) throw notWasm();
      return WebAssembly.instantiate(bytes, imports).catch(compileFailed);
    });
  }

  // A game file the host failed to give: the version the service worker
  // kept at the last visit plays instead, if it kept one whole; else the
  // page says which file failed, and why.
  function gameFilesFailed(failure) {
    console.warn('kelvaro: ' + failure.message);
    const failed = () => say(`The game could not be loaded: ${failure.file} ${failure.cause}. Reload the page to try again.`);
    if (playingKeptVersion()) {
      failed();
      return;
    }
    wholeVersionKept().then((kept) => {
      if (!kept) {
        failed();
        return;
      }
      session.set('kelvaro-kept-because', `${failure.file} ${failure.cause}`);
      const address = new URL(location.href);
      address.searchParams.set('kept', '');
      location.replace(address.href);
    }, failed);
  }

  // ---- Every wait ends -------------------------------------------------------

  // The title picture shows within `total` ms of the page's start, or, once
  // the game's files are all in, within `afterFiles` ms of their last byte;
  // else the page says what it waited for. (A test may set shorter ones.)
  const waits = window.KelvaroWaits || { total: 15000, afterFiles: 5000 };
  const pendingFiles = new Set();
  let lastByteAt = 0;

  // `promise`, the file `name` on its way, settles with its last byte.
  function awaited(name, promise) {
    pendingFiles.add(name);
    const settled = () => {
      pendingFiles.delete(name);
      lastByteAt = performance.now();
    };
    promise.then(settled, settled);
    return promise;
  }

  function waitedInVain() {
    const seconds = (ms) => Math.round(ms / 1000);
    if (gameInPage)
      return `Kelvaro did not show its title picture within ${seconds(waits.total)} seconds of the page's start: ` +
             'reload the page; if it happens again, restart the browser.';
    if (window.KelvaroBuild === 'isolate')
      return `Kelvaro waited ${seconds(waits.total)} seconds for its service worker, which stands in for headers this host does not send, ` +
             'and it did not start: reload the page to try again.';
    if (pendingFiles.size || !lastByteAt) {
      const names = pendingFiles.size ? [...pendingFiles].join(' and ') : 'its files';
      return `Kelvaro waited ${seconds(waits.total)} seconds for ${names} from this host, and the download did not end: ` +
             'check the connection, then reload the page.';
    }
    return `Kelvaro's files came, but the game did not show its title picture within ${seconds(waits.afterFiles)} seconds of them: ` +
           'reload the page; if it happens again, restart the browser.';
  }

  function watchTheWait() {
    const check = () => {
      if (stopped || document.body.classList.contains('playing')) return;
      const until = !pendingFiles.size && lastByteAt ? lastByteAt + waits.afterFiles : waits.total;
      const left = until - performance.now();
      if (left > 0) setTimeout(check, left);
      else say(waitedInVain());
    };
    setTimeout(check, Math.min(waits.total, waits.afterFiles));
  }

  // ---- The version kept at the last visit ------------------------------------

  // The page asked for as ?kept: the service worker gives it, and every file
  // it asks for, from its copy, all of one version.
  function playingKeptVersion() {
    return new URLSearchParams(location.search).has('kept');
  }

  // Whether a service worker controls this page and holds a whole version
  // (marked so as it kept the last of its files).
  async function wholeVersionKept() {
    if (!serviceWorkers() || !serviceWorkers().controller || !window.caches) return false;
    for (const name of await caches.keys()) {
      if (!name.startsWith('kelvaro-')) continue;
      if (await caches.open(name).then((cache) => cache.match('kelvaro-version'))) return true;
    }
    return false;
  }

  // One line on the kept version's page, first in the introduction: why it
  // plays.
  function tellKeptVersion() {
    if (!playingKeptVersion()) return;
    const because = session.get('kelvaro-kept-because');
    session.remove('kelvaro-kept-because');
    const line = intro.insertBefore(document.createElement('p'), intro.firstChild);
    line.id = 'kept-version';
    line.setAttribute('role', 'status');
    line.textContent = 'This is Kelvaro as kept at your last visit: a newer version could not be loaded from this host' +
                       (because ? `, as its ${because}.` : '.');
  }

  // Once the kept version plays, the page's address is its own again: a
  // reload tries the host's version.
  function leaveKeptAddress() {
    if (!playingKeptVersion()) return;
    const address = new URL(location.href);
    address.searchParams.delete('kept');
    history.replaceState(history.state, '', address.href);
  }

  // ---- Touch buttons -------------------------------------------------------

  // The four touch buttons are a pad to the game: each is a button of the
  // Gamepad API's standard mapping (data-pad-button: 14 the d-pad's left, 0
  // the south button, 15 the d-pad's right, 9 Start, which presses "Help
  // Me!"), and the game is told which are held whenever that changes. It
  // steers, drops, repeats and helps by its pads' rules.
  function touchButtons(holdButtons) {
    const buttons = [...touch.querySelectorAll('button')];
    let held = 0;
    const tell = () => {
      let now = 0;
      for (const b of buttons) if (b.classList.contains('down')) now |= 1 << Number(b.dataset.padButton);
      if (now !== held) holdButtons(held = now);
    };
    for (const button of buttons) {
      button.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        button.setPointerCapture(e.pointerId);
        button.classList.add('down');
        tell();
      });
      const release = () => {
        button.classList.remove('down');
        tell();
      };
      for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(end, release);
      button.addEventListener('contextmenu', (e) => e.preventDefault());
    }
  }
  window.KelvaroPageReady = (holdButtons) => { if (touchScreen) touchButtons(holdButtons); };

  touch.hidden = !touchScreen;
  fullscreenButton();
  window.addEventListener('resize', fit);
  window.addEventListener('error', (e) => {
    if (!stopped) say('The game stopped after a failure (' + e.message + '). Reload the page to play again.');
  });
  if (document.body.classList.contains('stopped')) return;  // too late: the page said page.js did not come
  tellKeptVersion();
  watchTheWait();
  start();  // first: the game's files are on their way while the page is laid out
  fit();
})();
