// The canvas's painter, the page's side of the frame share
// (web_frame_share.h). Started by the page (web_page.js).
mergeInto(LibraryManager.library, {
  // Shows the game's frames on a canvas, from the picture the game shares.
  // `at` names where each word of the share lies in the game's memory, in
  // bytes, as the game tells it (web_frame_share_words). It runs in a
  // worker of its own that owns the canvas (an OffscreenCanvas handed over
  // by the page): a frame then needs no message and nothing of the page's
  // thread. The game's UI thread cannot paint it itself: it sleeps in its
  // waits, and a worker's canvas shows what was drawn only when the worker
  // goes back to its event loop. Where the browser cannot hand a canvas to
  // a worker, it runs on the page's thread. It names nothing outside
  // itself: the worker runs its source.
  $KelvaroPainter: function(memory, at, canvas, onFirstFrame) {
    // The index of a word of `size` bytes in a view of the memory.
    function word(name, size) {
      if (typeof at[name] !== 'number' || at[name] % size !== 0) throw new Error('the game shares no word ' + name);
      return at[name] / size;
    }
    var LOCK = word('lock', 4), SIGNAL = word('signal', 4), PENDING = word('pending', 4), PIXELS = word('pixels', 4),
        WIDTH = word('width', 4), HEIGHT = word('height', 4), COUNT = word('count', 4), SHOWN = word('shown', 4),
        LAST_MS = word('lastShownMs', 8), RECTS = word('rects', 4);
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
});
