// Whether the page has no navigation it intercepted still in progress. A
// router that intercepts history steps (the Navigation API's intercept) has
// the browser show the entry's address at once and fills its content only
// when the handler's promise settles (an entry fetched from the server).
// Answers true where there is none (no Navigation API, a step it did not
// intercept) or once its end comes within SLICE milliseconds, false when it
// has not: the caller asks again.
(function () {
__NATIVE_PROMISE__
  var SLICE = 50;
  var finished;
  try {
    var transition = typeof navigation === 'object' && navigation ? navigation.transition : null;
    if (!transition) return true;
    finished = transition.finished;
    if (!finished || typeof finished.then !== 'function') return true;
  } catch (e) {
    // A page that put its own in place of what is read above.
    return true;
  }
  return new Promise(function (resolve) {
    var timer = setTimeout(function () { resolve(false); }, SLICE);
    function done() { clearTimeout(timer); resolve(true); }
    try {
      // A step the page turned down or replaced with another ends too: the
      // entry shown then is the page's to answer for.
      finished.then(done, done);
    } catch (e) {
      done();
    }
  });
})()
