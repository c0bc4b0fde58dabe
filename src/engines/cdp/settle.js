// A function, not a call: kept in the page beside the extraction. Right after
// a click the page is often still moving into its next state (a dialog's
// backdrop fading in before the dialog shows, a panel sliding open), and a
// snapshot taken then lists what is about to go, or misses what is about to
// come. It answers a promise that settles once the transitions and
// animations running now have ended, following those their ends start, but
// for at most CAP milliseconds in all; or null when none is running that ends
// within that time (an endless one, a spinner, never delays a snapshot).
(function () {
  var CAP = 500;
__NATIVE_PROMISE__
__SCRIPTS_OFF__
  // How long a glide the input started is followed (a long way down a page
  // takes most of a second).
  var GLIDE = 1000;
  // Right after input the page may not have started what the input began:
  // libraries put off showing a menu to the next frame (display set then, the
  // transition started a frame later), and a link to a place on the page
  // glides there. `afterInput` waits for two frames first, and while the page
  // scrolls, until it has not for three (within GLIDE); then for what is
  // running.
  function settle(afterInput) {
    // Neither a frame's load nor a frame or timer of this wait would ever
    // call back in a document whose scripts are off, and nothing there puts
    // off a change to a later frame.
    if (scriptsOff()) return null;
    var arriving = framesArriving();
    if (!arriving) return moving(afterInput);
    return arriving.then(function () { return moving(afterInput); });
  }
  // A frame of the page whose document has not come yet (a consent bar's,
  // still loading as the page's first snapshot is taken) shows the blank
  // document every frame starts with, and would be read as empty: it is
  // waited for, for at most CAP milliseconds, and once only (a frame whose
  // server never answers delays one snapshot, not each). A frame that loads
  // only when scrolled near (loading=lazy) is not waited for.
  function framesArriving() {
    var frames = document.getElementsByTagName('iframe');
    if (frames.length === 0) return null;
    var waited = window.__zqFramesWaited;
    if (!waited) {
      waited = typeof WeakSet === 'function' ? new WeakSet() : null;
      try { Object.defineProperty(window, '__zqFramesWaited', {value: waited}); } catch (e) {}
    }
    var pending = [];
    for (var i = 0; i < frames.length; i++) {
      var f = frames[i];
      if (waited && waited.has(f)) continue;
      var src = f.getAttribute('src');
      if (!src || src === 'about:blank' || f.hasAttribute('srcdoc') || f.loading === 'lazy') continue;
      var doc = null;
      try { doc = f.contentDocument; } catch (e) { doc = null; }
      // One whose document has come but is still being read (a payment
      // form the server sends in parts, or a moment after the page's own
      // commit) holds only what was read so far: its end is waited for too.
      var parsing = !!doc && doc.URL !== 'about:blank' && doc.readyState === 'loading';
      if (!doc || (doc.URL !== 'about:blank' && !parsing)) continue;
      if (waited) waited.add(f);
      pending.push(parsing ? doc : f);
    }
    if (pending.length === 0) return null;
    return new Promise(function (resolve) {
      var left = pending.length;
      var timer = setTimeout(resolve, CAP);
      pending.forEach(function (x) {
        x.addEventListener(x.nodeType === 9 ? 'DOMContentLoaded' : 'load', function () {
          if (--left === 0) { clearTimeout(timer); resolve(); }
        }, {once: true});
      });
    });
  }
  function moving(afterInput) {
    if (!afterInput || document.visibilityState === 'hidden' ||
        typeof requestAnimationFrame !== 'function') {
      return running();
    }
    // A press on a link to a place on its own page (noted by the click) may
    // start its glide only some frames later: it is waited for, a while, as
    // long as the page went to that place (a link a script handles, such as
    // a tab, goes nowhere and glides nowhere).
    var ahead = window.__zqGlideAhead;
    window.__zqGlideAhead = undefined;
    function expected() {
      try {
        var doc = ahead && (typeof ahead.doc.deref === 'function' ? ahead.doc.deref() : ahead.doc);
        return !!doc && performance.now() - ahead.at < 1000 && doc.location.hash === ahead.hash;
      } catch (e) {
        return false;
      }
    }
    return new Promise(function (resolve) {
      var done = false;
      var frames = 0;
      var quiet = 0;
      var start = performance.now();
      function moved() { quiet = 0; }
      function go() {
        if (done) return;
        done = true;
        clearTimeout(late);
        removeEventListener('scroll', moved, {capture: true});
        var p = running();
        if (p) p.then(resolve); else resolve();
      }
      function frame() {
        frames++;
        quiet++;
        // No scroll yet: two frames, or twelve for a glide expected; after
        // one, three frames without.
        var still = frames === quiet;
        if ((still ? frames >= 2 && !(frames < 12 && expected()) : quiet >= 3) ||
            performance.now() - start > GLIDE) {
          return go();
        }
        try { requestAnimationFrame(frame); } catch (e) { go(); }
        // Frames may stop coming while the promise waits (the tab sent to
        // the background).
        clearTimeout(late);
        late = setTimeout(go, 100);
      }
      addEventListener('scroll', moved, {capture: true, passive: true});
      var late = setTimeout(go, 100);
      // A page may have replaced the frame call with its own.
      try { requestAnimationFrame(frame); } catch (e) { go(); }
    });
  }
  function running() {
    if (typeof document.getAnimations !== 'function' || document.visibilityState === 'hidden') {
      return null;
    }
    var start = performance.now();
    // The end of each running animation that comes within what is left of the cap.
    function ending() {
      var left = CAP - (performance.now() - start);
      var ends = [];
      if (left <= 0) return ends;
      var all = animations();
      for (var i = 0; i < all.length; i++) {
        var a = all[i];
        if (a.playState !== 'running' && !a.pending) continue;
        var timing = a.effect && typeof a.effect.getComputedTiming === 'function' ?
          a.effect.getComputedTiming() : null;
        if (!timing || !isFinite(timing.endTime)) continue;
        var now = typeof a.currentTime === 'number' ? a.currentTime : 0;
        var rate = Math.abs(a.playbackRate) || 1;
        if ((timing.endTime - now) / rate <= left) ends.push(a.finished);
      }
      return ends;
    }
    var first = ending();
    if (first.length === 0) return null;
    return new Promise(function (resolve) {
      var timer = setTimeout(resolve, CAP);
      function wait(ends) {
        // A cancelled animation rejects its promise: it has ended all the same.
        // The look that follows waits for a task: the end events of the same
        // frame (whose handlers start what comes next) come after the promises.
        Promise.all(ends.map(function (p) { return p.then(null, function () {}); })).then(function () {
          setTimeout(next, 0);
        });
      }
      function next() {
        var more = ending();
        if (more.length > 0) {
          wait(more);
        } else {
          clearTimeout(timer);
          resolve();
        }
      }
      wait(first);
    });
  }
__ANIMATIONS__
  return settle;
})()
