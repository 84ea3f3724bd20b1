// The browser's decoder for the title picture (web_jpeg.cpp): it decodes
// on the page's thread and writes the pixels into the game's memory.
mergeInto(LibraryManager.library, {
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
});
