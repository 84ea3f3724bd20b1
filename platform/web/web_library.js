// The page's side of the browser backend (see web.h). Calls marked to run
// on the page's thread are proxied there by the build; the text calls run
// on the game thread itself, with a canvas of its own.
mergeInto(LibraryManager.library, {
  // Shows the game's frames on a canvas, from the picture the game shares
  // (FrameShare in web_backend.cpp, at `share`). It runs in a worker of its
  // own that owns the canvas (an OffscreenCanvas handed over by the page):
  // a frame then needs no message and nothing of the page's thread. The
  // game's UI thread cannot paint it itself: it sleeps in its waits, and a
  // worker's canvas shows what was drawn only when the worker goes back to
  // its event loop. Where the browser cannot hand a canvas to a worker, it
  // runs on the page's thread. It names nothing outside itself: the worker
  // runs its source.
  $KelvaroPainter: function(memory, share, canvas, onFirstFrame) {
    var LOCK = share >> 2, SIGNAL = LOCK + 1, PENDING = LOCK + 2, PIXELS = LOCK + 4, WIDTH = LOCK + 5,
        HEIGHT = LOCK + 6, COUNT = LOCK + 7, SHOWN = LOCK + 8, LAST_MS = (share + 40) >> 3, RECTS = LOCK + 12;
    var context = canvas.getContext('2d', {alpha: false});  // putImageData only: no state to lose on a resize
    var image = null;   // the whole picture as last shown
    var whole = true;   // the next frame is copied whole: `image` is new
    var buffer = null, words = null, bytes = null;
    var nextFrame = self.requestAnimationFrame ? self.requestAnimationFrame.bind(self) : function(f) { setTimeout(f, 16); };
    function views() {
      if (buffer !== memory.buffer) {  // a memory that grew has a new buffer
        buffer = memory.buffer;
        words = new Int32Array(buffer);
        bytes = new Uint8Array(buffer);
      }
    }
    // The canvas and the copy of the picture at a new size: a first use
    // of each costs some 20 ms (memory touched, the canvas's own store).
    function resize(width, height) {
      image = new ImageData(width, height);
      whole = true;
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      context.putImageData(image, 0, 0);
    }
    // Copies what changed onto the canvas; false if the game holds the picture.
    function draw() {
      views();
      if (Atomics.compareExchange(words, LOCK, 0, 1) !== 0) return false;
      var pixels = words[PIXELS], width = words[WIDTH], height = words[HEIGHT], count = words[COUNT];
      var rects = [];
      for (var i = 0; i < count; ++i) rects.push(words.slice(RECTS + 4 * i, RECTS + 4 * i + 4));
      if (!image || image.width !== width || image.height !== height) resize(width, height);
      if (whole) rects = [[0, 0, width, height]];
      whole = false;
      for (var r of rects)
        for (var y = r[1]; y < r[3]; ++y) {
          var from = pixels + 4 * (y * width + r[0]);
          image.data.set(bytes.subarray(from, from + 4 * (r[2] - r[0])), 4 * (y * width + r[0]));
        }
      words[COUNT] = 0;
      Atomics.store(words, PENDING, 0);
      Atomics.store(words, LOCK, 0);
      Atomics.notify(words, LOCK, 1);
      for (var r of rects) context.putImageData(image, 0, 0, r[0], r[1], r[2] - r[0], r[3] - r[1]);
      var now = performance.timeOrigin + performance.now();
      new Float64Array(buffer)[LAST_MS] = now;
      if (Atomics.add(words, SHOWN, 1) === 0) onFirstFrame(now);
      return true;
    }
    return {
      draw: draw,
      // Before the first frame: made ready at the size the game was told
      // to paint (the room), while the game builds that frame.
      prepare: function(width, height) {
        views();
        if (!Atomics.load(words, SHOWN) && width > 0 && height > 0) resize(width, height);
      },
      repaint: function() { if (image) context.putImageData(image, 0, 0); },
      // Each frame as it comes, at the next display frame; asleep while none comes.
      run: function() {
        function frame() {
          if (draw()) wait();
          else nextFrame(frame);
        }
        function wait() {
          views();
          var seen = Atomics.load(words, SIGNAL);
          if (Atomics.load(words, PENDING)) return nextFrame(frame);
          var result = Atomics.waitAsync(words, SIGNAL, seen);
          if (result.async) result.value.then(wait);
          else wait();
        }
        wait();
      },
    };
  },


  kelvaro_now_ms: function() {
    return performance.timeOrigin + performance.now();
  },

  // The page's thread: what it shows and hears.
  $KelvaroPage__deps: ['$KelvaroPainter'],
  // The painter starts on the page's thread before main runs, while the
  // game builds its first picture.
  $KelvaroPage__postset: 'if (!ENVIRONMENT_IS_PTHREAD) addOnPreMain(function() { KelvaroPage.startPainter(_web_frame_share()); });',
  $KelvaroPage: {
    canvas: null,
    share: 0,           // the FrameShare's address
    painter: null,      // on the page's thread, where no worker owns the canvas
    room: null,         // [width, height]: the room last told to the game
    prepare: null,      // readies the painter for a room before the first frame
    keyCode: 0,         // where a key's KeyboardEvent.code is handed to the game
    keyText: 0,         // and its KeyboardEvent.key
    boxes: {},          // number -> <dialog>

    start: function() {
      var page = KelvaroPage;
      page.keyCode = _malloc(64);
      page.keyText = _malloc(64);
      window.addEventListener('keydown', page.keyDown, true);
      window.addEventListener('keyup', page.keyUp, true);
      window.addEventListener('gamepadconnected', page.padsChanged);
      window.addEventListener('gamepaddisconnected', page.padsChanged);
      page.canvas.addEventListener('mousedown', function(e) {
        if (e.button !== 0 || page.boxOpen()) return;
        var at = page.picturePoint(e);
        _web_push_event(5, 0, at.x, at.y);
        e.preventDefault();
      });
      // A touch screen has no key to press on the title picture: a tap on
      // the scene stands for one (a character no key of the game types).
      // The tap's mouse events still reach the scene's button.
      page.canvas.addEventListener('pointerdown', function(e) {
        if (e.pointerType !== 'mouse' && !page.boxOpen()) _web_push_event(1, 0, 0, 0);
      });
      window.addEventListener('mouseup', function(e) {
        if (e.button !== 0) return;
        var at = page.picturePoint(e);
        _web_push_event(6, 0, at.x, at.y);
      });
      if (window.KelvaroPageReady) window.KelvaroPageReady(page.typeDigit);
    },

    // The painter in a worker that owns the canvas where the browser can
    // (OffscreenCanvas, Atomics.waitAsync), else on this thread.
    startPainter: function(share) {
      var page = KelvaroPage;
      page.canvas = document.getElementById('game');
      page.share = share;
      window.KelvaroPicture = page.picture;
      page.watchRoom();
      if (page.canvas.transferControlToOffscreen && typeof Atomics.waitAsync === 'function') {
        var source = 'var KelvaroPainter = ' + KelvaroPainter.toString() + ', painter = null;\n' +
          'onmessage = function(e) {\n' +
          '  if (e.data.room) return painter.prepare(e.data.room[0], e.data.room[1]);\n' +
          '  painter = KelvaroPainter(e.data.memory, e.data.share, e.data.canvas, function(t) { postMessage(t); });\n' +
          '  e.data.canvas.addEventListener("contextrestored", painter.repaint);\n' +
          '  painter.run();\n' +
          '};\n';
        var canvas = page.canvas.transferControlToOffscreen();
        var worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
        worker.onmessage = function(e) { page.firstFrame(e.data); };
        worker.onerror = function(e) { if (window.KelvaroSay) KelvaroSay('The game\'s picture could not be shown (' + e.message + '). Reload the page to try again.'); };
        HEAP32[(share >> 2) + 3] = 1;  // ownCanvas: the game wakes the worker itself
        worker.postMessage({memory: wasmMemory, share: share, canvas: canvas}, [canvas]);
        page.prepare = function(room) { worker.postMessage({room: room}); };
      } else {
        page.painter = KelvaroPainter(wasmMemory, share, page.canvas, page.firstFrame);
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
    // lies in it (FrameShare's words); the tests' eyes read it too.
    picture: function() {
      var words = KelvaroPage.share >> 2, scene = words + 12 + 4 * 32;
      return {width: HEAP32[words + 5], height: HEAP32[words + 6],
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

    boxOpen: function() { return Object.keys(KelvaroPage.boxes).length > 0; },

    // The picture's pixel under a mouse event; the game maps it to the scene.
    picturePoint: function(e) {
      var r = KelvaroPage.canvas.getBoundingClientRect(), p = KelvaroPage.picture();
      if (!(r.width > 0 && r.height > 0)) return {x: -1, y: -1};
      return {x: Math.floor((e.clientX - r.left) * p.width / r.width),
              y: Math.floor((e.clientY - r.top) * p.height / r.height)};
    },

    typeDigit: function(digit) {
      if (!KelvaroPage.boxOpen()) _web_push_event(1, digit.charCodeAt(0), 0, 0);
    },

    // Every key goes to the game as the browser reports it; the game says
    // whether the page keeps it from the browser.
    keyDown: function(e) { KelvaroPage.key(e, 1); },
    keyUp: function(e) { KelvaroPage.key(e, 0); },
    key: function(e, down) {
      var page = KelvaroPage;
      stringToUTF8(e.code, page.keyCode, 64);
      stringToUTF8(e.key, page.keyText, 64);
      var mods = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.metaKey ? 4 : 0) |
                 (e.getModifierState('AltGraph') ? 8 : 0);
      if (_web_key(down, e.repeat ? 1 : 0, mods, page.keyCode, page.keyText)) e.preventDefault();
    },

    // Gamepads: read once a display frame while one is connected, and not
    // at all otherwise. Each pad that changed goes to the game as its
    // standard mapping's buttons and its left stick; what they mean is the game's.
    pads: [],           // by index: the buttons and stick last handed over
    padsPolled: false,  // a frame's read is due
    padsChanged: function() {
      var page = KelvaroPage;
      if (!page.padsPolled) {
        page.padsPolled = true;
        requestAnimationFrame(page.readPads);
      }
    },
    readPads: function() {
      var page = KelvaroPage;
      var found = navigator.getGamepads ? navigator.getGamepads() : [];
      var connected = false;
      for (var i = 0; i < Math.max(found.length, page.pads.length); ++i) {
        var pad = found[i], buttons = 0, x = 0;
        if (pad && pad.connected && pad.mapping === 'standard') {
          connected = true;
          for (var b = 0; b < pad.buttons.length && b < 31; ++b)
            if (pad.buttons[b].pressed) buttons |= 1 << b;
          x = pad.axes.length ? pad.axes[0] : 0;
        }
        var last = page.pads[i] || {buttons: 0, x: 0};
        if (last.buttons !== buttons || last.x !== x) _web_pad(i, buttons, x);
        page.pads[i] = {buttons: buttons, x: x};
      }
      page.padsPolled = connected;
      if (connected) requestAnimationFrame(page.readPads);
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
  kelvaro_open_window: function(caption, iconPixels, iconSize) {
    performance.mark('kelvaro-window');
    KelvaroPage.start();
    document.title = UTF8ToString(caption);
    _free(caption);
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

  kelvaro_request_frame__proxy: 'async',
  kelvaro_request_frame__deps: ['$KelvaroPage'],
  kelvaro_request_frame: function() {
    requestAnimationFrame(KelvaroPage.drawFrame);
  },

  // A plain modal box: caption, text, OK. Its keys go to the game, which
  // closes it (kelvaro_close_box) on those that close a box.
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

  // Writes an ImageBitmap's pixels into `pixels` (a view of the game's
  // memory) as blue, green, red and a fourth byte of no meaning; a promise.
  // Where the browser's VideoFrame copies straight into shared memory in
  // that order (checked once, on one pixel), the pixels go there in one
  // copy; elsewhere through a canvas, read back and reordered here.
  $KelvaroBgr: {
    framesCopy: null,  // a promise: whether VideoFrame does it
    framesCopyBgr: function() {
      if (KelvaroBgr.framesCopy) return KelvaroBgr.framesCopy;
      KelvaroBgr.framesCopy = new Promise(function(resolve) {
        var frame = new VideoFrame(new Uint8Array([255, 128, 0, 255]), {format: 'RGBA', codedWidth: 1, codedHeight: 1, timestamp: 0});
        var out = new Uint8Array(new SharedArrayBuffer(4));
        frame.copyTo(out, {format: 'BGRX'}).then(function() {
          resolve(out[0] === 0 && out[1] === 128 && out[2] === 255);
        }, function() { resolve(false); }).finally(function() { frame.close(); });
      }).catch(function() { return false; });  // no VideoFrame at all
      return KelvaroBgr.framesCopy;
    },
    write: function(bitmap, pixels) {
      return KelvaroBgr.framesCopyBgr().then(function(framesCopy) {
        if (framesCopy) {
          var frame = new VideoFrame(bitmap, {timestamp: 0});
          return frame.copyTo(pixels, {format: 'BGRX'}).finally(function() { frame.close(); });
        }
        var width = bitmap.width, height = bitmap.height;
        var canvas = new OffscreenCanvas(width, height);
        var context = canvas.getContext('2d', {willReadFrequently: true});  // read back at once: kept in memory
        context.drawImage(bitmap, 0, 0);
        var rgba = context.getImageData(0, 0, width, height).data;
        canvas.width = canvas.height = 0;  // its memory goes now, not at some later collection
        for (var i = 0; i < rgba.length; i += 4) {
          pixels[i] = rgba[i + 2];
          pixels[i + 1] = rgba[i + 1];
          pixels[i + 2] = rgba[i];
        }
      });
    },
  },

  // Starts the browser's decoder; the pixels go into the picture's memory
  // (web_picture_pixels), then the answer comes back through
  // web_picture_decoded, or web_picture_failed.
  kelvaro_decode_jpeg__proxy: 'async',
  kelvaro_decode_jpeg__deps: ['$KelvaroBgr'],
  kelvaro_decode_jpeg: function(data, size, request) {
    var bytes = HEAPU8.slice(data, data + size);  // a copy outside the shared memory
    KelvaroBgr.framesCopyBgr();  // checked while the picture decodes
    createImageBitmap(new Blob([bytes], {type: 'image/jpeg'}),
                      {colorSpaceConversion: 'none', premultiplyAlpha: 'none'})
      .then(function(bitmap) {
        var width = bitmap.width, height = bitmap.height;
        var at = _web_picture_pixels(request, width, height);
        return KelvaroBgr.write(bitmap, new Uint8Array(HEAPU8.buffer, at, 4 * width * height))
          .finally(function() { bitmap.close(); });  // the decoded picture goes now
      })
      .then(function() { _web_picture_decoded(request); })
      .catch(function(error) {
        var reason = 'the browser cannot decode it (' + error + ')';
        var size = lengthBytesUTF8(reason) + 1;
        var text = _malloc(size);
        stringToUTF8(reason, text, size);
        _web_picture_failed(request, text);
      });
  },

  // The game thread's own canvas for text.
  $KelvaroText: {
    context: null,
    use: function(family, height, bold) {
      if (!KelvaroText.context) KelvaroText.context = new OffscreenCanvas(1, 1).getContext('2d', {willReadFrequently: true});
      var context = KelvaroText.context;
      context.font = (bold ? 'bold ' : '') + height + 'px "' + UTF8ToString(family).replace(/"/g, '') + '", sans-serif';
      return context;
    },
  },

  kelvaro_measure_text__deps: ['$KelvaroText'],
  kelvaro_measure_text: function(family, height, bold, text, out) {
    var context = KelvaroText.use(family, height, bold);
    var m = context.measureText(UTF8ToString(text));
    var ascent = m.fontBoundingBoxAscent !== undefined ? m.fontBoundingBoxAscent : Math.ceil(height * 0.9);
    var descent = m.fontBoundingBoxDescent !== undefined ? m.fontBoundingBoxDescent : Math.ceil(height * 0.25);
    HEAP32[out >> 2] = Math.ceil(m.width);
    HEAP32[(out >> 2) + 1] = Math.ceil(ascent) + Math.ceil(descent);
    HEAP32[(out >> 2) + 2] = Math.ceil(ascent);
  },

  kelvaro_draw_text__deps: ['$KelvaroText'],
  kelvaro_draw_text: function(family, height, bold, text, width, boxHeight, ascent, coverage) {
    var context = KelvaroText.use(family, height, bold);
    var canvas = context.canvas;
    if (canvas.width < width || canvas.height < boxHeight) {
      canvas.width = Math.max(canvas.width, width);
      canvas.height = Math.max(canvas.height, boxHeight);
      context = KelvaroText.use(family, height, bold);  // a resized canvas forgets its font
    }
    context.clearRect(0, 0, width, boxHeight);
    context.fillStyle = '#fff';
    context.textBaseline = 'alphabetic';
    context.fillText(UTF8ToString(text), 0, ascent);
    var pixels = context.getImageData(0, 0, width, boxHeight).data;
    for (var i = 0, n = width * boxHeight; i < n; ++i) HEAPU8[coverage + i] = pixels[4 * i + 3];
  },
});
