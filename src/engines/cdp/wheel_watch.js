(function () {
__NATIVE_PROMISE__
  // The browser answers a wheel before the page has it: the scroll it makes
  // lands a frame or two later, after a read or a snapshot that follows at
  // once. This watches for the wheel that comes next, in the page and in the
  // frames of its own site, and settles once the frame after it has been
  // drawn (the scroll is in place then), or once it is clear that none is
  // coming (a wheel over a frame of another site, which this page never sees).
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
    });
    resolveLanded(true);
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
    try {
      view.requestAnimationFrame(function () { setTimeout(finish, 0); });
    } catch (e) {
      finish();
    }
  }
  views.forEach(function (v) {
    try { v.addEventListener('wheel', seen, {capture: true, passive: true}); } catch (e) {}
  });
  window.__zqWheelLanded = function () {
    if (!done && !seenOnce && late === null) late = setTimeout(finish, __NONE_MS__);
    return landed;
  };
  return true;
})()
