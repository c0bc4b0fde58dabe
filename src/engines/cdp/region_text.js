(function () {
__NATIVE_PROMISE__
__SCRIPTS_OFF__
  // The editable region a fill wrote (element_action.js), looked at once the
  // text went in. MODE 'look' answers {done: true} when it holds the value
  // written (for none: it is empty or shows its placeholder), else
  // {shows, raw, focused} (what it draws, its text to the last blank, and
  // whether it has the focus); it gives the page up to 50 ms to show that,
  // or to hold anything but PREV, the raw text the last look saw. 'focus' gives the region the
  // focus again; 'frame' waits for the page's next frames, so that an editor
  // that keeps a selection of its own takes in the one just made.
  var mode = __MODE__;
  var want = __WANT__;
  var prev = __PREV__;
  var r = window.__zqRegion;
  if (!r || !r.el || !r.el.isConnected) return {done: true};
  var el = r.el;
  var view = (el.ownerDocument && el.ownerDocument.defaultView) || window;
  var off = scriptsOff();
  function holdsFocus() {
    var root = typeof el.getRootNode === 'function' ? el.getRootNode() : el.ownerDocument;
    var a = root && root.activeElement;
    return !!a && (a === el || el.contains(a));
  }
  if (mode === 'focus') {
    if (!holdsFocus()) el.focus();
    return holdsFocus();
  }
  if (mode === 'frame') {
    if (off) return true;
    return new Promise(function (resolve) {
      var done = false;
      function go() { if (!done) { done = true; resolve(true); } }
      setTimeout(go, 100);
      try {
        view.requestAnimationFrame(function () {
          view.requestAnimationFrame(function () { setTimeout(go, 0); });
        });
      } catch (e) { go(); }
    });
  }
  // Line breaks, blanks and the zero-width marks editors keep in empty
  // lines differ between what a fill writes and what a region draws.
  function squeezed(s) { return String(s).replace(/[\s\u200b-\u200d\u2060\ufeff]+/g, ''); }
  function shown() {
    var t = el.innerText;
    return String(typeof t === 'string' ? t : el.textContent);
  }
  // A date segment emptied shows a placeholder ("mm") in place of its
  // number: it marks it so, or takes its number away.
  function placeholderShown(t) {
    var spoken = el.getAttribute('aria-valuetext');
    if (spoken !== null && squeezed(spoken) === '') return true;
    if (r.valued && !el.hasAttribute('aria-valuenow')) return true;
    var marked = el.getAttribute('data-placeholder');
    if (marked === '' || marked === 'true') return true;
    var named = [marked, el.getAttribute('placeholder'), el.getAttribute('aria-placeholder')];
    for (var i = 0; i < named.length; i++) {
      if (named[i] !== null && squeezed(named[i]) !== '' && squeezed(named[i]) === squeezed(t)) return true;
    }
    return false;
  }
  // What it draws drops a blank at its end, which a Backspace may be all
  // that takes off: its raw text tells that the key took something.
  function answer() {
    var t = shown();
    var held = squeezed(t);
    if (want === '' ? held === '' || placeholderShown(t) : held === squeezed(want)) return {done: true};
    return {shows: t.trim(), raw: el.textContent, focused: holdsFocus()};
  }
  var now = answer();
  if (now.done || off || (prev !== null && now.raw !== prev)) return now;
  return new Promise(function (resolve) {
    var end = Date.now() + 50;
    (function again() {
      var a = answer();
      if (a.done || (prev !== null && a.raw !== prev) || Date.now() >= end) return resolve(a);
      setTimeout(again, 10);
    })();
  });
})()
