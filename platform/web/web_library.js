// The page's side of the browser backend (see web.h). Calls marked to run
// on the page's thread are proxied there by the build; the text calls run
// on the game thread itself, with a canvas of its own.
mergeInto(LibraryManager.library, {
  kelvaro_now_ms: function() {
    return performance.timeOrigin + performance.now();
  },

  // The page's thread: what it shows and hears.
  $KelvaroPage: {
    canvas: null,
    context: null,
    image: null,        // the whole picture as last copied
    frameInfo: 0,       // where web_frame_take writes
    spaceWentDown: false,
    boxes: {},          // number -> <dialog>

    start: function() {
      var page = KelvaroPage;
      page.canvas = document.getElementById('game');
      page.context = page.canvas.getContext('2d', {alpha: false});
      page.frameInfo = _malloc(4 * (4 + 4 * _web_frame_most_rects()));
      page.canvas.addEventListener('contextrestored', function() { page.image = null; _web_push_event(7, 0, 0, 0); });
      window.addEventListener('keydown', page.keyDown, true);
      window.addEventListener('keyup', page.keyUp, true);
      page.canvas.addEventListener('mousedown', function(e) {
        if (e.button !== 0 || page.boxOpen()) return;
        var at = page.scenePoint(e);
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
        var at = page.scenePoint(e);
        _web_push_event(6, 0, at.x, at.y);
      });
      if (window.KelvaroPageReady) window.KelvaroPageReady(page.typeDigit);
    },

    boxOpen: function() { return Object.keys(KelvaroPage.boxes).length > 0; },

    scenePoint: function(e) {
      var c = KelvaroPage.canvas, r = c.getBoundingClientRect();
      return {x: Math.floor((e.clientX - r.left) * c.width / r.width),
              y: Math.floor((e.clientY - r.top) * c.height / r.height)};
    },

    // A digit key by its place (any layout, Num Lock on or off).
    digits: {Digit4: '4', Digit5: '5', Digit6: '6', Numpad4: '4', Numpad5: '5', Numpad6: '6'},

    typeDigit: function(digit) {
      if (!KelvaroPage.boxOpen()) _web_push_event(1, digit.charCodeAt(0), 0, 0);
    },

    keyDown: function(e) {
      var page = KelvaroPage;
      if (page.boxOpen()) return;  // the box takes its own keys
      // Chords are the browser's (Ctrl+R, Alt+Left...); AltGr still types.
      if ((e.ctrlKey || e.altKey || e.metaKey) && !e.getModifierState('AltGraph')) return;
      var digit = page.digits[e.code];
      var kind = 0, ch = 0;
      if (digit) { kind = 1; ch = digit.charCodeAt(0); }
      else if (e.key === 'Enter') kind = 2;
      else if (e.key === 'Tab') kind = 4;
      else if (e.key === 'Backspace') { kind = 1; ch = 8; }
      else if (e.key === 'Escape') { kind = 1; ch = 27; }
      else if (e.key.length === 1 || (e.key.length === 2 && e.key.codePointAt(0) > 0xFFFF)) {
        var code = e.key.codePointAt(0);
        kind = 1;
        ch = code < 256 ? code : 63;  // the game's characters are bytes: '?' for the rest
        if (e.key === ' ' && !e.repeat) page.spaceWentDown = true;
      }
      if (!kind) return;
      e.preventDefault();  // no scrolling, no find-as-you-type
      _web_push_event(kind, ch, 0, 0);
    },

    keyUp: function(e) {
      var page = KelvaroPage;
      if (e.key !== ' ' || !page.spaceWentDown) return;
      page.spaceWentDown = false;
      e.preventDefault();
      if (!page.boxOpen()) _web_push_event(3, 0, 0, 0);
    },

    // Copies what changed since the last frame onto the canvas.
    draw: function() {
      var page = KelvaroPage;
      if (!page.canvas || !_web_frame_take(page.frameInfo)) {
        requestAnimationFrame(page.draw);  // the game is writing it: next frame
        return;
      }
      var info = page.frameInfo >> 2;
      var pixels = HEAP32[info], width = HEAP32[info + 1], height = HEAP32[info + 2], count = HEAP32[info + 3];
      if (!page.image || page.image.width !== width || page.image.height !== height) {
        page.image = new ImageData(width, height);
        page.canvas.width = width;
        page.canvas.height = height;
        count = 1;
        HEAP32[info + 4] = 0; HEAP32[info + 5] = 0; HEAP32[info + 6] = width; HEAP32[info + 7] = height;
      }
      var rects = [];
      for (var i = 0; i < count; ++i) {
        var at = info + 4 + 4 * i;
        var left = HEAP32[at], top = HEAP32[at + 1], right = HEAP32[at + 2], bottom = HEAP32[at + 3];
        for (var y = top; y < bottom; ++y) {
          var from = pixels + 4 * (y * width + left);
          page.image.data.set(HEAPU8.subarray(from, from + 4 * (right - left)), 4 * (y * width + left));
        }
        rects.push([left, top, right - left, bottom - top]);
      }
      _web_frame_release();
      for (var r of rects) page.context.putImageData(page.image, 0, 0, r[0], r[1], r[2], r[3]);
      page.frames = (page.frames || 0) + 1;
      if (page.frames === 1) {
        performance.mark('kelvaro-first-frame');
        document.body.classList.add('playing');
      }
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

  kelvaro_open_window__proxy: 'sync',
  kelvaro_open_window__deps: ['$KelvaroPage'],
  kelvaro_open_window: function(caption, iconPixels, iconSize) {
    performance.mark('kelvaro-window');
    KelvaroPage.start();
    document.title = UTF8ToString(caption);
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
    requestAnimationFrame(KelvaroPage.draw);
  },

  // A plain modal box: caption, text, OK. Enter, Space or Escape closes it,
  // and the keys go back to the game.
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
    dialog.addEventListener('keydown', function(e) {
      e.stopPropagation();
      if (e.key === 'Enter' || e.key === ' ' || e.key === 'Escape') {
        e.preventDefault();
        if (!e.repeat) page.closeBox(number, true);
      }
    });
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

  // Starts the browser's decoder; the answer comes back through
  // web_picture_decoded or web_picture_failed.
  kelvaro_decode_jpeg__proxy: 'sync',
  kelvaro_decode_jpeg: function(data, size, request) {
    var bytes = HEAPU8.slice(data, data + size);  // a copy outside the shared memory
    createImageBitmap(new Blob([bytes], {type: 'image/jpeg'}),
                      {colorSpaceConversion: 'none', premultiplyAlpha: 'none'})
      .then(function(bitmap) {
        var canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        var context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        var pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
        var rgba = _malloc(pixels.length);
        HEAPU8.set(pixels, rgba);
        _web_picture_decoded(request, bitmap.width, bitmap.height, rgba);
      })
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
