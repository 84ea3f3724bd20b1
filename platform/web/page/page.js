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
  let stopped = false;

  // `text` is plain text; `example`, if given, is shown as code after it.
  function say(text, example) {
    stopped = true;
    message.textContent = text;
    if (example) {
      const code = message.appendChild(document.createElement('code'));
      code.textContent = example.code;
      message.appendChild(document.createTextNode(example.after));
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

  function threadsAvailable() {
    try {
      const memory = new WebAssembly.Memory({initial: 1, maximum: 1, shared: true});
      return memory.buffer instanceof SharedArrayBuffer;
    } catch (e) {
      return false;
    }
  }

  const noThreads =
    'This browser cannot run WebAssembly threads, which the game needs: ' +
    'open it in a current Chrome, Edge, Firefox or Safari.';
  const headersMissing =
    'This web host does not send the headers the game needs to run its threads ' +
    '(Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp), ' +
    'and the service worker that stands in for them could not start: ' +
    'serve the game from a host that sends them, over HTTPS or from localhost.';

  // The service worker keeps the site for offline play; where the host
  // sends no isolation headers, it adds them, and the page reloads once
  // under it.
  function serviceWorker() {
    if (!window.isSecureContext || !navigator.serviceWorker) return null;
    return navigator.serviceWorker.register('service-worker.js');
  }

  function isolate(registration) {
    const tried = sessionStorage.getItem('kelvaro-isolation-tried');
    if (!registration || tried || navigator.serviceWorker.controller) {
      sessionStorage.removeItem('kelvaro-isolation-tried');
      say(headersMissing);
      return;
    }
    sessionStorage.setItem('kelvaro-isolation-tried', '1');
    // The page loaded under it is isolated. (It takes over no page already
    // open: a game's threads started before and after it would differ.)
    registration.then((r) => {
      const worker = r.installing || r.waiting || r.active;
      const ready = () => {
        if (worker.state === 'activated') location.reload();
        if (worker.state === 'redundant') say(headersMissing);
      };
      worker.addEventListener('statechange', ready);
      ready();
    }, () => say(headersMissing));
  }

  function start() {
    if (location.protocol === 'file:') {
      say('This page was opened as a file, but the game has to come from a web server. ' +
          'Serve this folder with any static web server, for example ',
          { code: 'python3 -m http.server 8000', after: ' run in this folder, then open http://localhost:8000/ in the browser.' });
      return;
    }
    if (typeof WebAssembly !== 'object') {
      say('This browser cannot run WebAssembly: open the game in a current Chrome, Edge, Firefox or Safari.');
      return;
    }
    // The web app's manifest, from a web host only: a file's is refused.
    const manifest = document.head.appendChild(document.createElement('link'));
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    if (!window.crossOriginIsolated) {
      isolate(serviceWorker());
      return;
    }
    // Isolated already: the service worker only keeps the site for offline
    // play. It fetches and stores every file as it installs, so it starts
    // once the title picture shows, when the page is idle, not beside the
    // game's own start.
    window.KelvaroShown = () => {
      (window.requestIdleCallback || setTimeout)(() => {
        const registration = serviceWorker();
        if (registration) registration.catch((e) => console.warn('kelvaro: no service worker:', e.message));
      });
    };
    sessionStorage.removeItem('kelvaro-isolation-tried');
    if (!threadsAvailable()) {
      say(noThreads);
      return;
    }

    let lastError = '';
    window.Module = {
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
    loadGame();
  }

  // The game's code is fetched once: the page and every worker of the game
  // start from the same copy, not each from the host. Its WebAssembly is
  // fetched at the same time and compiled while it streams in. All three
  // are on their way from the page's head already (index.html), a round
  // trip sooner than this script.
  function loadGame() {
    const failed = () => say('The game\'s files could not be loaded from this host: reload the page to try again.');
    const [wasm, codeFile, workerFile] = window.KelvaroFiles;  // asked for by the page's head on an isolated page
    Module.instantiateWasm = (imports, receive) => {
      WebAssembly.instantiateStreaming(wasm, imports).then((r) => receive(r.instance, r.module), failed);
      return {};
    };
    const blob = (file) => file.then((r) => (r.ok ? r.blob() : Promise.reject(new Error(r.status))));
    Promise.all([blob(codeFile), blob(workerFile)]).then(([code, worker]) => {
      const workerUrl = URL.createObjectURL(worker);
      Module.mainScriptUrlOrBlob = code;
      Module.locateFile = (name) => (name === 'kelvaro.worker.js' ? workerUrl : new URL(name, location.href).href);
      const script = document.createElement('script');
      script.src = URL.createObjectURL(code);
      script.onerror = failed;
      document.body.appendChild(script);
    }, failed);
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
  start();  // first: the game's files are on their way while the page is laid out
  fit();
})();
