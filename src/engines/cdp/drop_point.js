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
  return {x: t.x + t.s * (r.left + r.width / 2), y: t.y + t.s * (r.top + r.height / 2)};
__FRAME_OFFSET__
})()
