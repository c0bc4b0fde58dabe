  // The parts a reader's view of the page is made of, in the order the page
  // text reads them: the document, each open shadow root in tree order (one
  // found inside a root after it), then each same-origin frame the page
  // shows, read the same way. A frame that is not shown shows nothing; one
  // of another origin cannot be read.
  function pageRoots(doc, depth, out) {
    var roots = [doc];
    var frames = [];
    for (var r = 0; r < roots.length && r < 10000; r++) {
      var walker = doc.createTreeWalker(roots[r], 1 /* NodeFilter.SHOW_ELEMENT */);
      for (var n = walker.nextNode(); n !== null; n = walker.nextNode()) {
        if (n.shadowRoot) roots.push(n.shadowRoot);
        if (n.localName === 'iframe' || n.localName === 'frame') frames.push(n);
      }
    }
    for (var i = 0; i < roots.length; i++) out.push(roots[i]);
    for (var f = 0; f < frames.length && depth < 8; f++) {
      if (frames[f].getClientRects().length === 0) continue;
      var inner = null;
      try { inner = frames[f].contentDocument; } catch (e) { inner = null; }
      if (inner && inner.documentElement) pageRoots(inner, depth + 1, out);
    }
    return out;
  }
  // Every element of the page's parts that matches a selector, part by part.
  function allOf(selector) {
    var roots = pageRoots(document, 0, []);
    var out = [];
    for (var i = 0; i < roots.length; i++) {
      var found = roots[i].querySelectorAll(selector);
      for (var k = 0; k < found.length; k++) out.push(found[k]);
    }
    return out;
  }
