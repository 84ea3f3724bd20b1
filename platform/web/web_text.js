// Canvas text for the game's captions (web_text.cpp): run on the game
// thread itself, with a canvas of its own.
mergeInto(LibraryManager.library, {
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
