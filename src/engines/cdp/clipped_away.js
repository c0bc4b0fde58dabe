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
  // A box of no size that cuts off what it holds: the visually hidden
  // pattern around text (a live region where a toast library keeps its last
  // message for screen readers, a link's "opens in a new tab"), which shows
  // none of it. Both sides count: a panel of real width that cuts off its
  // overflow shows what fits, and small text that is drawn shows. An
  // element without a box is no such box: its innerText is all its text.
  function cutAway(el) {
    if (el.getClientRects().length === 0) return false;
    var r = el.getBoundingClientRect();
    if (!(r.width <= 1 && r.height <= 1)) return false;
    var st = (el.ownerDocument.defaultView || window).getComputedStyle(el);
    if (st.display === 'contents') return false;
    var cuts = function (o) { return o === 'hidden' || o === 'clip'; };
    return (cuts(st.overflowX) && cuts(st.overflowY)) || clippedAway(r, st);
  }
  // Whether `el`, or an element it is in, is such a box.
  function cutAwayIn(el) {
    for (var n = el, depth = 0; n && depth < 512; n = n.assignedSlot || n.parentNode || n.host, depth++) {
      if (n.nodeType !== 1) continue;
      if (n === n.ownerDocument.body || n === n.ownerDocument.documentElement) return false;
      if (cutAway(n)) return true;
    }
    return false;
  }
  // Whether an element lies in such a box (see cutAway): a control inside
  // a visually hidden wrapper keeps a box of its own size, overflowing the
  // pixel that holds it (the input of a styled box, a dismiss button kept
  // for screen readers), and only the wrapper shows that none of it is
  // drawn. Its own box is not asked: a control one pixel thin shows.
  function hiddenAround(el) {
    return cutAwayIn(el.assignedSlot || el.parentNode);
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
