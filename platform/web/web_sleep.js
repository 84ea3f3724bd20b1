// The sleep of the game's UI thread where it is the page's own thread (the
// build without threads, web_wait_page.cpp): the game's whole stack is put
// aside (Asyncify) and the browser goes on until a timer or a wake.
mergeInto(LibraryManager.library, {
  $KelvaroSleep: {
    wake: null,     // ends the sleep under way, if any
    channel: null,  // a zero wait: a message to itself, not a clamped timer
    late: 1,        // how late a timer rings, in ms, as lately seen
  },

  kelvaro_sleep__deps: ['$KelvaroSleep'],
  kelvaro_sleep: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      var sleep = KelvaroSleep, timer = null, aimedAt = null;
      // A timer counts whole milliseconds, rings late by up to one or so,
      // and once nested never sooner than 4 ms: it is aimed short by its
      // lateness as lately seen, and what is left is waited out by
      // messages to itself, which come at once but keep the processor busy.
      var due = performance.now() + ms;
      function end() {
        if (sleep.wake !== end) return;
        sleep.wake = null;
        if (timer !== null) clearTimeout(timer);
        wakeUp();
      }
      function check() {
        timer = null;
        if (sleep.wake !== end) return;
        var now = performance.now(), left = due - now;
        if (aimedAt !== null) sleep.late = 0.8 * sleep.late + 0.2 * Math.min(4, Math.max(0, now - aimedAt));
        aimedAt = null;
        if (left <= 0) return end();
        var delay = Math.round(left - sleep.late);
        if (delay >= 4) {
          aimedAt = now + delay;
          timer = setTimeout(check, delay);
        } else {
          sleep.channel.port2.postMessage(0);
        }
      }
      if (!sleep.channel) {
        sleep.channel = new MessageChannel();
        sleep.channel.port1.onmessage = function() { if (sleep.wake) sleep.wake.check(); };
      }
      end.check = check;
      sleep.wake = end;
      if (ms !== Infinity) check();
    });
  },

  // Called inside a call of the page into the game: the sleeping stack
  // may only be taken up again once that call has returned.
  kelvaro_wake__deps: ['$KelvaroSleep'],
  kelvaro_wake: function() {
    var end = KelvaroSleep.wake;
    if (end) Promise.resolve().then(end);
  },
});
