(function () {
  // Where a drag is released over the element: its centre in the top
  // window's coordinates, or null when it is gone or has no box. No hit test:
  // the dragged element itself may be over it.
  var el = window.__zqFind(__LETTER__);
  if (!el) return null;
  var r = el.getBoundingClientRect();
  if (!(r.width > 0) || !(r.height > 0)) return null;
  var x = r.left + r.width / 2;
  var y = r.top + r.height / 2;
  for (var w = el.ownerDocument.defaultView; w && w !== window.top; w = w.parent) {
    if (w.frameElement) {
      var o = frameOffset(w.frameElement);
      x = o.x + o.s * x;
      y = o.y + o.s * y;
    }
  }
  return {x: x, y: y};
__FRAME_OFFSET__
})()
