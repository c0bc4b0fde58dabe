(function () {
  // Finds the element that carries snapshot letter `id`: the light tree of a
  // root first, then its open shadow roots and same-origin frames, depth first
  // in document order.
  function walk(root, selector) {
    var hit = root.querySelector(selector);
    if (hit) return hit;
    var all = root.querySelectorAll('*');
    for (var i = 0; i < all.length; i++) {
      var n = all[i];
      if (n.shadowRoot) {
        var inShadow = walk(n.shadowRoot, selector);
        if (inShadow) return inShadow;
      }
      if (n.localName === 'iframe') {
        var doc = null;
        try { doc = n.contentDocument; } catch (e) { doc = null; }
        if (doc) {
          var inFrame = walk(doc, selector);
          if (inFrame) return inFrame;
        }
      }
    }
    return null;
  }
  // The letter as a quoted CSS string, written out here: a page may have
  // put a `CSS` of its own in the place of the browser's (old sites keep
  // their class names in a global of that name).
  function quoted(id) {
    return '"' + String(id).replace(/[\\"]/g, '\\$&').replace(/[\0-\x1f\x7f]/g, function (c) {
      return c === '\0' ? '\uFFFD' : '\\' + c.charCodeAt(0).toString(16) + ' ';
    }) + '"';
  }
  function held(x) { return x && typeof x.deref === 'function' ? x.deref() : x; }
  function zqFind(id) {
    // The element the letter was given to, while it is in the page: a copy
    // the page made of it since (a row cloned to add another) carries the
    // letter too, and may come first. Once it is gone, a copy that took its
    // place (markup written anew from the old) stands for it. An element of
    // a document its frame has left stays in that document's tree, which no
    // window shows any more.
    //
    // A page may also take the letter off the element itself while keeping
    // it (an editor writes its root's attributes anew as its focus moves):
    // found by nothing else, the element keeps its letter, which it gets
    // back so that what looks for the mark finds it too. One that holds
    // another mark now (a letter or the spare one given it since) keeps
    // that one: this letter is found no more.
    var given = window.__zqGiven;
    var el = given ? held(given[id]) : null;
    var live = !!(el && el.isConnected && el.ownerDocument.defaultView);
    if (live && el.getAttribute('data-zq') === id) return el;
    var hit = walk(document, '[data-zq=' + quoted(id) + ']');
    if (hit || !live || el.hasAttribute('data-zq')) return hit;
    el.setAttribute('data-zq', id);
    return el;
  }
  window.__zqFind = zqFind;
  // Whether the letters of the last snapshot are gone with a document it
  // read: the page's own (no snapshot has named this one), or a frame's that
  // has loaded another since. A letter missing then will not come by waiting.
  function zqLeft() {
    if (!window.__zqNamed) return true;
    var docs = window.__zqFrameDocs;
    if (!docs) return false;
    for (var i = 0; i + 1 < docs.length; i += 2) {
      var frame = held(docs[i]);
      if (!frame || !frame.isConnected) continue;
      var now = null;
      try { now = frame.contentDocument; } catch (e) { now = null; }
      if (now !== held(docs[i + 1])) return true;
    }
    return false;
  }
  window.__zqLeft = zqLeft;
  // Whether the last snapshot of this page gave no element letter `id` at
  // all (one of an older snapshot, or past the last one given): no waiting
  // brings it, and no element was removed.
  window.__zqUngiven = function (id) {
    var given = window.__zqGiven;
    return !!window.__zqNamed && !!given && /^[a-z]$/.test(id) &&
      !Object.prototype.hasOwnProperty.call(given, id);
  };
})();
