(function () {
  // The browser answers a wheel before the page has it: the scroll it makes
  // lands a frame or two later, after a read or a snapshot that follows at
  // once. This watches for the wheel that comes next, in the page and in the
  // frames of its own site, and settles once the frame after it has been
  // drawn (the scroll is in place then), or once it is clear that none is
  // coming (a wheel over a frame of another site, which this page never sees).
__OWN_VIEWS__
  var views = ownViews();
  window.__zqWheelLanded = new Promise(function (resolve) {
    var done = false;
    var late = setTimeout(finish, __NONE_MS__);
    function finish() {
      if (done) return;
      done = true;
      clearTimeout(late);
      views.forEach(function (v) {
        try { v.removeEventListener('wheel', seen, {capture: true}); } catch (e) {}
      });
      resolve(true);
    }
    function seen(event) {
      // A page in the background draws no frames.
      setTimeout(finish, __FRAME_MS__);
      var view = (event.view && event.view.requestAnimationFrame) ? event.view : window;
      try {
        view.requestAnimationFrame(function () { setTimeout(finish, 0); });
      } catch (e) {
        finish();
      }
    }
    views.forEach(function (v) {
      try { v.addEventListener('wheel', seen, {capture: true, passive: true}); } catch (e) {}
    });
  });
  return true;
})()
