// The page's side of the browser backend (see web.h): the canvas and its
// painter, the room the scene is shown in, the window's title and icon and
// the boxes. Calls marked to run on the page's thread are proxied there by
// the build. The page's input is web_input.js's.
mergeInto(LibraryManager.library, {
  kelvaro_now_ms: function() {
    return performance.timeOrigin + performance.now();
  },

  // The page's thread: what it shows.
  $KelvaroPage__deps: ['$KelvaroPainter', '$KelvaroInput'],
  // The painter starts on the page's thread before main runs, while the
  // game builds its first picture.
  $KelvaroPage__postset: 'if (typeof ENVIRONMENT_IS_PTHREAD === "undefined" || !ENVIRONMENT_IS_PTHREAD) ' +
                         'addOnPreMain(function() { KelvaroPage.startPainter(); });',
  $KelvaroPage: {
    canvas: null,
    at: null,           // where the frame share's words lie, by name (web_frame_share_words)
    painter: null,      // on the page's thread, where no worker owns the canvas
    room: null,         // [width, height]: the room last told to the game
    prepare: null,      // readies the painter for a room before the first frame
    boxes: {},          // number -> <dialog>

    // The painter in a worker that owns the canvas where the browser can
    // (OffscreenCanvas, Atomics.waitAsync) and the game's memory is shared
    // (the build with threads), else on this thread. It is told once where
    // the game keeps the words it shares.
    startPainter: function() {
      var page = KelvaroPage;
      page.canvas = document.getElementById('game');
      page.at = JSON.parse(UTF8ToString(_web_frame_share_words()));
      window.KelvaroPicture = page.picture;
      page.watchRoom();
      var shared = typeof SharedArrayBuffer === 'function' && wasmMemory.buffer instanceof SharedArrayBuffer;
      if (shared && page.canvas.transferControlToOffscreen && typeof Atomics.waitAsync === 'function') {
        var source = 'var KelvaroPainter = ' + KelvaroPainter.toString() + ', painter = null;\n' +
          'onmessage = function(e) {\n' +
          '  if (e.data.room) return painter.prepare(e.data.room[0], e.data.room[1]);\n' +
          '  painter = KelvaroPainter(e.data.memory, e.data.at, e.data.canvas, function(t) { postMessage(t); });\n' +
          '  e.data.canvas.addEventListener("contextrestored", painter.repaint);\n' +
          '  painter.run();\n' +
          '};\n';
        var canvas = page.canvas.transferControlToOffscreen();
        var worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
        worker.onmessage = function(e) { page.firstFrame(e.data); };
        worker.onerror = function(e) { if (window.KelvaroSay) KelvaroSay('The game\'s picture could not be shown (' + e.message + '). Reload the page to try again.'); };
        HEAP32[page.at.ownCanvas >> 2] = 1;  // the game wakes the worker itself
        worker.postMessage({memory: wasmMemory, at: page.at, canvas: canvas}, [canvas]);
        page.prepare = function(room) { worker.postMessage({room: room}); };
      } else {
        page.painter = KelvaroPainter(wasmMemory, page.at, page.canvas, page.firstFrame);
        page.canvas.addEventListener('contextrestored', page.painter.repaint);
        page.prepare = function(room) { page.painter.prepare(room[0], room[1]); };
      }
      if (page.room) page.prepare(page.room);
    },

    // The room the scene is shown in is the canvas's box in device pixels,
    // told to the game whenever it changes; the game fits the scene in it
    // by its one rule, and the canvas holds exactly those pixels.
    watchRoom: function() {
      var canvas = KelvaroPage.canvas, observer = null, exact = false;
      function tell(width, height) {
        var room = [Math.round(width), Math.round(height)];
        _web_set_room(room[0], room[1]);
        KelvaroPage.room = room;
        if (KelvaroPage.prepare) KelvaroPage.prepare(room);
      }
      function measure() {
        var box = canvas.getBoundingClientRect(), ratio = window.devicePixelRatio || 1;
        tell(box.width * ratio, box.height * ratio);
      }
      // Watched afresh, the box is told at once, as it is now.
      function observe() {
        if (!observer) return measure();
        observer.disconnect();
        try {
          observer.observe(canvas, {box: 'device-pixel-content-box'});
          exact = true;
        } catch (e) {
          observer.observe(canvas);  // a browser that counts only CSS pixels
        }
      }
      if (typeof ResizeObserver === 'function') {
        observer = new ResizeObserver(function(entries) {
          var e = entries[entries.length - 1], size = e.devicePixelContentBoxSize && e.devicePixelContentBoxSize[0];
          var ratio = window.devicePixelRatio || 1, width = e.contentRect.width * ratio, height = e.contentRect.height * ratio;
          // The browser's own count of the box's device pixels is exact;
          // one that disagrees with its density (a screen emulated for
          // developers) is not the one the page is shown at.
          if (size && Math.abs(size.inlineSize - width) <= 1 && Math.abs(size.blockSize - height) <= 1)
            tell(size.inlineSize, size.blockSize);
          else
            tell(width, height);
        });
      }
      observe();
      // A new density (another screen, a zoom) may leave the box as it was
      // in CSS pixels, and not every browser tells its observers then.
      (function watchDensity() {
        matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)').addEventListener('change', function() {
          observe();
          watchDensity();
        }, {once: true});
      })();
      if (!exact) window.addEventListener('resize', function() { requestAnimationFrame(measure); });
    },

    // The picture the game last painted: its size, and where the scene
    // lies in it, from the frame share; the tests' eyes read it.
    picture: function() {
      var at = KelvaroPage.at, scene = at.scene >> 2;
      return {width: HEAP32[at.width >> 2], height: HEAP32[at.height >> 2],
              left: HEAP32[scene], top: HEAP32[scene + 1], right: HEAP32[scene + 2], bottom: HEAP32[scene + 3]};
    },

    firstFrame: function(at) {
      performance.mark('kelvaro-first-frame', {startTime: at - performance.timeOrigin});
      document.body.classList.add('playing');
      if (window.KelvaroShown) window.KelvaroShown();
    },

    drawFrame: function() {
      if (!KelvaroPage.painter.draw()) requestAnimationFrame(KelvaroPage.drawFrame);  // the game is writing it
    },

    // A box is named by its caption and described by its text, as a
    // screen reader tells a desktop's message box.
    nameBox: function(dialog, number, caption, text) {
      caption.id = 'kelvaro-box-' + number + '-caption';
      text.id = 'kelvaro-box-' + number + '-text';
      dialog.setAttribute('aria-labelledby', caption.id);
      dialog.setAttribute('aria-describedby', text.id);
    },

    closeBox: function(number, byPlayer) {
      var page = KelvaroPage;
      var dialog = page.boxes[number];
      if (!dialog) return;
      delete page.boxes[number];
      if (dialog.open) dialog.close();
      dialog.remove();
      if (byPlayer) _web_box_closed(number);
    },
  },

  kelvaro_open_window__proxy: 'async',
  kelvaro_open_window__deps: ['$KelvaroPage'],
  // The tab keeps the page's title, the game's name, which says more than
  // the window's caption.
  kelvaro_open_window: function(iconPixels, iconSize) {
    performance.mark('kelvaro-window');
    KelvaroInput.start(KelvaroPage.canvas);
    if (iconSize > 0) {
      // The window's icon as the tab's: the same drawing, 0xAARRGGBB.
      var icon = document.createElement('canvas');
      icon.width = icon.height = iconSize;
      var picture = new ImageData(iconSize, iconSize);
      for (var i = 0; i < iconSize * iconSize; ++i) {
        var p = HEAPU32[(iconPixels >> 2) + i];
        picture.data[4 * i] = (p >>> 16) & 255;
        picture.data[4 * i + 1] = (p >>> 8) & 255;
        picture.data[4 * i + 2] = p & 255;
        picture.data[4 * i + 3] = (p >>> 24) & 255;
      }
      icon.getContext('2d').putImageData(picture, 0, 0);
      var link = document.querySelector('link[rel="icon"]') || document.head.appendChild(document.createElement('link'));
      link.rel = 'icon';
      link.type = 'image/png';
      link.href = icon.toDataURL('image/png');
    }
  },

  // A label's new text (the score), repeated in the page's live region
  // for screen readers, which cannot read it from the picture.
  kelvaro_label_changed__proxy: 'async',
  kelvaro_label_changed: function(text) {
    var spoken = document.getElementById('spoken');
    if (spoken) spoken.textContent = UTF8ToString(text);
    _free(text);
  },

  kelvaro_request_frame__proxy: 'async',
  kelvaro_request_frame__deps: ['$KelvaroPage'],
  kelvaro_request_frame: function() {
    requestAnimationFrame(KelvaroPage.drawFrame);
  },

  // A plain modal box: caption, text, OK. Its keys go to the game, which
  // closes it (kelvaro_close_box) on those that close a box. Shown modal,
  // it leaves the rest of the page inert: no tap reaches the canvas or the
  // touch buttons under it.
  kelvaro_open_box__proxy: 'sync',
  kelvaro_open_box__deps: ['$KelvaroPage'],
  kelvaro_open_box: function(number, caption, text) {
    var page = KelvaroPage;
    var dialog = document.createElement('dialog');
    dialog.className = 'box';
    var title = dialog.appendChild(document.createElement('h1'));
    title.textContent = UTF8ToString(caption);
    var message = dialog.appendChild(document.createElement('p'));
    message.textContent = UTF8ToString(text);
    page.nameBox(dialog, number, title, message);
    var ok = dialog.appendChild(document.createElement('button'));
    ok.textContent = 'OK';
    ok.addEventListener('click', function() { page.closeBox(number, true); });
    dialog.addEventListener('cancel', function(e) { e.preventDefault(); page.closeBox(number, true); });
    page.boxes[number] = dialog;
    document.body.appendChild(dialog);
    dialog.showModal();
    ok.focus();
  },

  kelvaro_close_box__proxy: 'async',
  kelvaro_close_box__deps: ['$KelvaroPage'],
  kelvaro_close_box: function(number) {
    KelvaroPage.closeBox(number, false);
  },
});
