// The page around the game: it checks that this browser and this host can
// run it, says in one sentence what to do when they cannot, starts it, keeps
// the canvas scaled to the window, and gives touch screens three buttons.
'use strict';
(function() {
  const width = 1073, height = 721;  // the scene, as the game paints it
  const canvas = document.getElementById('game');
  const touch = document.getElementById('touch');
  const message = document.getElementById('message');
  let stopped = false;

  function say(text) {
    stopped = true;
    message.textContent = text;
    message.hidden = false;
    canvas.hidden = true;
    touch.hidden = true;
  }
  window.KelvaroSay = say;

  const touchScreen = navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;

  // The canvas gets the largest box of the scene's shape that fits, in
  // whole device pixels; the game shows the scene in it by its own rule
  // (crisp whole blocks, or smooth where they would leave much unused).
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const below = touch.hidden ? 0 : touch.getBoundingClientRect().height;
    const roomX = window.innerWidth * ratio, roomY = (window.innerHeight - below) * ratio;
    const scale = Math.min(roomX / width, roomY / height);
    canvas.style.width = (Math.max(1, Math.round(width * scale)) / ratio) + 'px';
    canvas.style.height = (Math.max(1, Math.round(height * scale)) / ratio) + 'px';
  }

  function threadsAvailable() {
    try {
      const memory = new WebAssembly.Memory({initial: 1, maximum: 1, shared: true});
      return memory.buffer instanceof SharedArrayBuffer;
    } catch (e) {
      return false;
    }
  }

  // The host must send the isolation headers; where it does not, the
  // service worker adds them and reloads the page once.
  function isolationMissing() {
    if (window.crossOriginIsolated) return false;
    const tried = sessionStorage.getItem('kelvaro-isolation-tried');
    if (!tried && window.isSecureContext && navigator.serviceWorker) {
      sessionStorage.setItem('kelvaro-isolation-tried', '1');
      setTimeout(() => {
        if (!window.crossOriginIsolated) say(headersMissing);
      }, 8000);
      return 'waiting';
    }
    return true;
  }

  const headersMissing =
    'This web host does not send the headers the game needs to run its threads ' +
    '(Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp), ' +
    'and the service worker that stands in for them could not start: ' +
    'serve the game from a host that sends them, over HTTPS or from localhost.';

  function start() {
    if (location.protocol === 'file:') {
      say('This page was opened as a file: the game has to be served by a web server. ' +
          'Run scripts/web.sh in the game\'s folder and open the address it prints.');
      return;
    }
    if (typeof WebAssembly !== 'object') {
      say('This browser cannot run WebAssembly: open the game in a current Chrome, Edge, Firefox or Safari.');
      return;
    }
    const missing = isolationMissing();
    if (missing === 'waiting') return;  // the service worker reloads the page
    if (missing) {
      say(headersMissing);
      return;
    }
    sessionStorage.removeItem('kelvaro-isolation-tried');
    if (!threadsAvailable()) {
      say('This browser cannot run WebAssembly threads: open the game in a current Chrome, Edge, Firefox or Safari.');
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
  // start from the same copy, not each from the host.
  function loadGame() {
    const failed = () => say('The game\'s files could not be loaded from this host: reload the page to try again.');
    const fetchBlob = (name) => fetch(name).then((r) => (r.ok ? r.blob() : Promise.reject(new Error(r.status))));
    Promise.all([fetchBlob('kelvaro.js'), fetchBlob('kelvaro.worker.js')]).then(([code, worker]) => {
      const workerUrl = URL.createObjectURL(worker);
      Module.mainScriptUrlOrBlob = code;
      Module.locateFile = (name) => (name === 'kelvaro.worker.js' ? workerUrl : new URL(name, location.href).href);
      const script = document.createElement('script');
      script.src = URL.createObjectURL(code);
      script.onerror = failed;
      document.body.appendChild(script);
    }, failed);
  }

  // The three touch buttons type 4, 5 and 6, repeating while held like a key.
  function touchButtons(typeDigit) {
    for (const button of touch.querySelectorAll('button')) {
      let repeat = null;
      const release = () => {
        clearTimeout(repeat);
        clearInterval(repeat);
        repeat = null;
        button.classList.remove('down');
      };
      button.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        release();
        button.setPointerCapture(e.pointerId);
        button.classList.add('down');
        const digit = button.dataset.digit;
        typeDigit(digit);
        repeat = setTimeout(() => { repeat = setInterval(() => typeDigit(digit), 50); }, 400);
      });
      for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(end, release);
      button.addEventListener('contextmenu', (e) => e.preventDefault());
    }
  }
  window.KelvaroPageReady = (typeDigit) => { if (touchScreen) touchButtons(typeDigit); };

  touch.hidden = !touchScreen;
  window.addEventListener('resize', fit);
  window.addEventListener('error', (e) => {
    if (!stopped) say('The game stopped after a failure (' + e.message + '). Reload the page to play again.');
  });
  fit();
  start();
})();
