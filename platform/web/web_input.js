// The page's input, handed to the game as the browser reports it (see
// web_page_link.cpp): keys, the mouse and taps on the canvas, gamepads and
// the touch buttons. What it means is the game's: the page keeps no rule
// of its own (no repeat, no box that takes the input).
mergeInto(LibraryManager.library, {
  $KelvaroInput: {
    canvas: null,
    keyCode: 0,         // where a key's KeyboardEvent.code is handed to the game
    keyText: 0,         // and its KeyboardEvent.key

    start: function(canvas) {
      var input = KelvaroInput;
      input.canvas = canvas;
      input.keyCode = _malloc(64);
      input.keyText = _malloc(64);
      window.addEventListener('keydown', input.keyDown, true);
      window.addEventListener('keyup', input.keyUp, true);
      window.addEventListener('gamepadconnected', input.padsChanged);
      window.addEventListener('gamepaddisconnected', input.padsChanged);
      input.lookForPads();
      canvas.addEventListener('mousedown', function(e) {
        if (e.button !== 0) return;
        var at = input.roomPoint(e);
        _web_push_event(5, 0, at.x, at.y);
        // The press keeps its default: it moves the keyboard's focus
        // here, into the frame the page may be shown in. (The canvas's
        // style keeps it from starting a text selection.)
      });
      // A touch screen has no key to press on the title picture: a tap on
      // the scene stands for one (a character no key of the game types).
      // The tap's mouse events still reach the scene's button.
      canvas.addEventListener('pointerdown', function(e) {
        if (e.pointerType !== 'mouse') _web_push_event(1, 0, 0, 0);
      });
      window.addEventListener('mouseup', function(e) {
        if (e.button !== 0) return;
        var at = input.roomPoint(e);
        _web_push_event(6, 0, at.x, at.y);
      });
      if (window.KelvaroPageReady) window.KelvaroPageReady(input.holdTouchButtons);
    },

    // The room's pixel under a mouse event: the canvas's box in device
    // pixels, as the page last told the game (KelvaroPage.room). The game
    // maps it to the scene.
    roomPoint: function(e) {
      var r = KelvaroInput.canvas.getBoundingClientRect(), room = KelvaroPage.room;
      if (!room || !(room[0] > 0 && room[1] > 0 && r.width > 0 && r.height > 0)) return {x: -1, y: -1};
      return {x: Math.floor((e.clientX - r.left) * room[0] / r.width),
              y: Math.floor((e.clientY - r.top) * room[1] / r.height)};
    },

    // Every key goes to the game as the browser reports it; the game says
    // whether the page keeps it from the browser. Only while one of the
    // page's own buttons has the focus (Tab took it there) are Return and
    // Space the browser's: they press that button, not the game's.
    keyDown: function(e) { KelvaroInput.key(e, 1); },
    keyUp: function(e) { KelvaroInput.key(e, 0); },
    pressesPageButton: function(e) {
      var focused = document.activeElement;
      return (e.key === 'Enter' || e.key === ' ') && !!focused && focused.tagName === 'BUTTON' && !focused.closest('dialog');
    },
    key: function(e, down) {
      var input = KelvaroInput;
      if (input.pressesPageButton(e)) return;
      stringToUTF8(e.code, input.keyCode, 64);
      stringToUTF8(e.key, input.keyText, 64);
      var mods = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.metaKey ? 4 : 0) |
                 (e.getModifierState('AltGraph') ? 8 : 0);
      if (_web_key(down, e.repeat ? 1 : 0, mods, input.keyCode, input.keyText)) e.preventDefault();
    },

    // Gamepads: read once a display frame while one is connected, and not
    // at all otherwise. Each pad that changed goes to the game as its
    // buttons, by the standard mapping's numbers where the browser maps
    // it, else as they come, and its first axis; what they mean is the game's.
    pads: [],           // by index: the buttons and stick last handed over
    padsPolled: false,  // a frame's read is due
    padSeen: false,

    // A browser tells of a pad once, at the first press it lets the page
    // see, which may come before the game listens (a pad pressed while the
    // page loads): the pads are looked at once now, and at each of the
    // player's gestures until one is seen.
    lookForPads: function() {
      var input = KelvaroInput, gestures = ['keydown', 'pointerdown'];
      function look() {
        if (!input.padSeen) return input.padsChanged();
        for (var i = 0; i < gestures.length; ++i) window.removeEventListener(gestures[i], look, true);
      }
      for (var i = 0; i < gestures.length; ++i) window.addEventListener(gestures[i], look, true);
      input.padsChanged();
    },
    padsChanged: function() {
      var input = KelvaroInput;
      if (!input.padsPolled) {
        input.padsPolled = true;
        requestAnimationFrame(input.readPads);
      }
    },
    readPads: function() {
      var input = KelvaroInput;
      var found = navigator.getGamepads ? navigator.getGamepads() : [];
      var connected = false;
      for (var i = 0; i < Math.max(found.length, input.pads.length); ++i) {
        var pad = found[i], buttons = 0, x = 0, standard = 1;
        if (pad && pad.connected) {
          connected = true;
          for (var b = 0; b < pad.buttons.length && b < 31; ++b)
            if (pad.buttons[b].pressed) buttons |= 1 << b;
          x = pad.axes.length ? pad.axes[0] : 0;
          standard = pad.mapping === 'standard' ? 1 : 0;
        }
        var last = input.pads[i] || {buttons: 0, x: 0};
        if (last.buttons !== buttons || last.x !== x) _web_pad(i, buttons, x, standard);
        input.pads[i] = {buttons: buttons, x: x};
      }
      input.padsPolled = connected;
      if (connected) input.padSeen = true;
      if (connected) requestAnimationFrame(input.readPads);
    },

    // The touch buttons (page/page.js) are a pad of their own, numbered
    // apart from the Gamepad API's: `buttons` are the standard mapping's
    // they hold now (bit i: button i), handed over as they change.
    touchPad: -1,
    holdTouchButtons: function(buttons) {
      _web_pad(KelvaroInput.touchPad, buttons, 0, 1);
    },
  },
});
