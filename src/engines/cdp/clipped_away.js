  // The box an element is seen by. One that takes its text through an
  // EditContext (a code editor's input) draws none of that text itself, and
  // the editor keeps it at its caret, as wide as nothing: the box holding it,
  // where the editor draws the text, is the field a user sees and clicks.
  function seenBox(el) {
    var r = el.getBoundingClientRect();
    if ((r.width > 0 && r.height > 0) || !el.editContext) return r;
    var holder = el.parentNode && el.parentNode.host ? el.parentNode.host : el.parentElement;
    return holder ? holder.getBoundingClientRect() : r;
  }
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
