(function () {
__NATIVE_PROMISE__
  return new Promise(function (resolve) {
    // A flick goes on scrolling after the finger has left the glass, and a
    // key such as PageDown glides the page: settles once nothing in the page
    // or in the frames of its own site has scrolled for three frames, or after
    // __MOST_MS__ ms of a flick that does not stop. Once something scrolled,
    // its own end of scrolling must have come too: on a busy machine a flick
    // may reach the page with frames between its steps.
__DEEP_FOCUS__
    // A key goes to a field that holds the focus (a caret moved, an option
    // picked), not to the page: nothing glides then.
    if (__BY_KEY__) {
      var f = focused();
      if (f && (f.isContentEditable || /^(input|textarea|select)$/.test(f.localName))) {
        resolve(true);
        return;
      }
    }
__OWN_VIEWS__
    var views = ownViews();
    var quiet = 0;
    var gliding = false;
    var done = false;
    var start = performance.now();
    function moved() { quiet = 0; gliding = true; }
    function ended() { gliding = false; }
    function finish() {
      if (done) return;
      done = true;
      views.forEach(function (v) {
        try { v.removeEventListener('scroll', moved, {capture: true}); } catch (e) {}
        try { v.removeEventListener('scrollend', ended, {capture: true}); } catch (e) {}
      });
      resolve(true);
    }
    function frame() {
      if ((++quiet >= 3 && !gliding) || performance.now() - start > __MOST_MS__) return finish();
      try { requestAnimationFrame(frame); } catch (e) { finish(); }
    }
    views.forEach(function (v) {
      try { v.addEventListener('scroll', moved, {capture: true, passive: true}); } catch (e) {}
      try { v.addEventListener('scrollend', ended, {capture: true, passive: true}); } catch (e) {}
    });
    // A page in the background draws no frames.
    setTimeout(finish, __MOST_MS__ + 100);
    try { requestAnimationFrame(frame); } catch (e) { finish(); }
  });
})()
