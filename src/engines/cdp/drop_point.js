(function () {
  // Where a drag is released over the element: its centre in the top
  // window's coordinates, or null when it is gone or has no box. No hit test:
  // the dragged element itself may be over it.
  var el = window.__zqFind(__LETTER__);
  if (!el) return null;
  var r = el.getBoundingClientRect();
  if (!(r.width > 0) || !(r.height > 0)) return null;
  var t = toTop(el.ownerDocument.defaultView);
  if (!t) return null;
  // Where it stands in the layout: a list that makes room by sliding its
  // items with a transform (and takes the drop by the slot under the
  // pointer) would have a pointer that followed the slide undo the move. A
  // list that moves the nodes themselves moves this point too.
  var st = (el.ownerDocument.defaultView || window).getComputedStyle(el);
  var tx = 0, ty = 0;
  try {
    if (st.transform && st.transform !== 'none') {
      var m = new DOMMatrixReadOnly(st.transform);
      if (m.a === 1 && m.b === 0 && m.c === 0 && m.d === 1) { tx = m.e; ty = m.f; }
    }
    var tr = /^(-?[\d.]+)px(?: (-?[\d.]+)px)?/.exec(st.translate || '');
    if (tr) { tx += +tr[1]; ty += +(tr[2] || 0); }
  } catch (e) { tx = ty = 0; }
  var lx = r.left + r.width / 2 - tx, ly = r.top + r.height / 2 - ty;
  var at = {x: t.x + t.s * lx, y: t.y + t.s * ly};
  // Before the press: whether the release would land on the element at all,
  // in the viewport and not under something else (a sticky header).
  var from = __FROM__;
  if (from !== null) {
    from = window.__zqFind(from);
    at.vw = window.innerWidth;
    at.vh = window.innerHeight;
    at.blocker = null;
    if (at.x >= 0 && at.y >= 0 && at.x < at.vw && at.y < at.vh) {
      var hit = el.ownerDocument.elementFromPoint(lx, ly);
      var n;
      for (n = hit; n && n !== el; n = n.parentNode || n.host) {}
      var m;
      for (m = el; m && m !== hit; m = m.parentNode || m.host) {}
      // What is dragged may lie over the target already (a slider's thumb).
      var o;
      for (o = hit; from && o && o !== from; o = o.parentNode || o.host) {}
      if (hit && !n && !m && !o) at.blocker = described(hit);
    }
  }
  return at;
__FRAME_OFFSET__
__DESCRIBED__
__DRAWN_TEXT__
})()
