(function () {
  // One look, of at most __SLICE_MS__ ms, at the page settling after a drag's
  // release: the transitions and animations the release started, and those
  // their ends start (settle.js). A list that plays its drop animation calls
  // its drop handler only when it ends, and the caller's next read must find
  // the new order. __START__ begins the wait, kept in the page for the looks
  // that follow. Answers true once settled, false while it is not.
__NATIVE_PROMISE__
  var state = window.__zqDropSettle;
  if (__START__) {
    var settling = (__SETTLE__)(true);
    state = {done: !settling};
    if (settling) settling.then(function () { state.done = true; });
    window.__zqDropSettle = state;
  }
  if (!state || state.done) return true;
  return new Promise(function (resolve) {
    var until = Date.now() + __SLICE_MS__;
    (function look() {
      if (state.done || Date.now() >= until) {
        if (state.done && window.__zqDropSettle === state) window.__zqDropSettle = null;
        resolve(state.done);
        return;
      }
      setTimeout(look, 5);
    })();
  });
})()
