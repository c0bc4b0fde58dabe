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
  // Where it stands: a transform that places it for good (a map's marker, a
  // chart's node, a box centred with translate(-50%,-50%)) is where it shows,
  // and is measured once, before the press. What the drag itself adds (a
  // list that makes room by sliding its items, and takes the drop by the
  // slot under the pointer) is undone: a pointer that followed the slide
  // would undo the move. So is a transform still sliding before the press (a
  // list animating its last change). A list that moves the nodes themselves
  // moves this point too.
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
  var placed = __PLACED__;
  if (placed === null) placed = sliding(el) ? [0, 0] : [tx, ty];
  var lx = r.left + r.width / 2 - (tx - placed[0]), ly = r.top + r.height / 2 - (ty - placed[1]);
  var at = {x: t.x + t.s * lx, y: t.y + t.s * ly, placed: placed};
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

  function sliding(el) {
    try {
      return el.getAnimations().some(function (a) {
        if (a.playState !== 'running' || !a.effect || !a.effect.getKeyframes) return false;
        return a.effect.getKeyframes().some(function (k) { return 'transform' in k || 'translate' in k; });
      });
    } catch (e) {
      return false;
    }
  }
__FRAME_OFFSET__
__DESCRIBED__
__DRAWN_TEXT__
})()
