  // The visually hidden pattern: a control shrunk to a pixel and clipped
  // away, which only assistive technology reads, while the page shows a
  // widget of its own for it (a styled select, a box behind its label).
  function clippedAway(r, st) {
    if (r.width > 1 && r.height > 1) return false;
    var path = st.clipPath;
    if (path === 'inset(50%)' || path === 'inset(100%)') return true;
    var clip = st.clip;
    if (clip === 'auto' || (st.position !== 'absolute' && st.position !== 'fixed')) return false;
    var m = /^rect\((-?[\d.]+)px,? (-?[\d.]+)px,? (-?[\d.]+)px,? (-?[\d.]+)px\)$/.exec(clip);
    return m !== null && (+m[2] <= +m[4] || +m[3] <= +m[1]);
  }
  // The container a closed panel collapses its content into: an ancestor
  // with no height (or no width) that shows nothing overflowing it (an
  // accordion's panel at max-height 0, a grid row of 0fr). The content keeps
  // a box of its own there, but nothing of it is drawn. null when there is
  // none; content positioned out of the container is not held by it.
  function collapsedInto(el) {
    var view = el.ownerDocument.defaultView;
    var st = view.getComputedStyle(el);
    if (st.position === 'fixed') return null;
    var escapes = st.position === 'absolute';
    var first = el.assignedSlot || el.parentNode;
    for (var n = first, depth = 0; n && depth < 512; n = n.assignedSlot || n.parentNode || n.host, depth++) {
      if (n.nodeType !== 1) continue;
      var doc = n.ownerDocument;
      if (n === doc.body || n === doc.documentElement) return null;
      var r = n.getBoundingClientRect();
      var empty = !(r.width > 0) || !(r.height > 0);
      if (!empty && !escapes) continue;
      var s = doc.defaultView.getComputedStyle(n);
      if (escapes) {
        if (s.position === 'static') continue;
        escapes = false;
        if (s.position === 'fixed') return null;
        if (s.position === 'absolute') escapes = true;
      } else if (s.position === 'fixed') {
        return null;
      } else if (s.position === 'absolute') {
        escapes = true;
      }
      if (!empty || s.display === 'contents') continue;
      if ((!(r.height > 0) && s.overflowY !== 'visible') || (!(r.width > 0) && s.overflowX !== 'visible')) return n;
    }
    return null;
  }
