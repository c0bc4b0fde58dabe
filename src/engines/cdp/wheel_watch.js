(function () {
__NATIVE_PROMISE__
  // The browser answers a wheel before the page has it: the scroll it makes
  // lands a frame or two later, after a read or a snapshot that follows at
  // once. This watches for the wheel that comes next, in the page and in the
  // frames of its own site, and settles once the scroll it makes has landed
  // (the first scroll event after it), or a few frames after it when it
  // scrolls nothing (at an edge: a busy compositor may hand the scroll to the
  // page a frame or two late, so one frame is not proof), or once it is clear
  // that none is coming (a wheel over a frame of another site, which this
  // page never sees).
  // That time counts from when the caller starts waiting, not from here: the
  // browser may take long to answer the wheel itself on a busy machine, and
  // the page has it only after that.
__OWN_VIEWS__
  var views = ownViews();
  var done = false;
  var seenOnce = false;
  var late = null;
  var resolveLanded = null;
  var landed = new Promise(function (resolve) { resolveLanded = resolve; });
  function finish() {
    if (done) return;
    done = true;
    if (late !== null) clearTimeout(late);
    views.forEach(function (v) {
      try { v.removeEventListener('wheel', seen, {capture: true}); } catch (e) {}
      try { v.removeEventListener('scroll', scrolled, {capture: true}); } catch (e) {}
    });
    resolveLanded(true);
  }
  // Scroll events run before the frame's own callbacks, so once one has come
  // the scroll is in place for whatever reads the page next; the callbacks
  // of that frame (a grid drawing the rows scrolled to) run before the end.
  function scrolled(event) {
    if (!seenOnce || done) return;
    var view = (event && event.view) || (event && event.target && event.target.defaultView) ||
      window;
    try {
      (view.requestAnimationFrame ? view : window).requestAnimationFrame(function () {
        setTimeout(finish, 0);
      });
    } catch (e) {
      setTimeout(finish, 0);
    }
  }
  function seen(event) {
    if (seenOnce) return;
    seenOnce = true;
    if (late !== null) clearTimeout(late);
    var view = (event.view && event.view.requestAnimationFrame) ? event.view : window;
    // A page in the background draws no frames.
    if (view.document && view.document.visibilityState === 'hidden') {
      setTimeout(finish, __FRAME_MS__);
      return;
    }
    var frames = 0;
    function frame() {
      if (done) return;
      if (++frames >= __FRAMES__) return setTimeout(finish, 0);
      try { view.requestAnimationFrame(frame); } catch (e) { finish(); }
    }
    try {
      view.requestAnimationFrame(frame);
    } catch (e) {
      finish();
    }
  }
  views.forEach(function (v) {
    try { v.addEventListener('wheel', seen, {capture: true, passive: true}); } catch (e) {}
    try { v.addEventListener('scroll', scrolled, {capture: true, passive: true}); } catch (e) {}
  });
  window.__zqWheelLanded = function () {
    if (!done && !seenOnce && late === null) late = setTimeout(finish, __NONE_MS__);
    return landed;
  };
  return true;
})()
