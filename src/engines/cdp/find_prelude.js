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
      if (n.tagName === 'IFRAME') {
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
  function zqFind(id) {
    return walk(document, '[data-zq="' + CSS.escape(String(id)) + '"]');
  }
  window.__zqFind = zqFind;
})();
