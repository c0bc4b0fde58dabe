(function () {
  // Whether what is dragged now lies under the pointer at (__X__, __Y__) of
  // the top window: a list that moves the dragged element itself into the
  // slot under the pointer has taken the move, and the item there went
  // where the dragged one was to make room. Chased there, the pointer would
  // undo the move.
  var el = window.__zqFind(__LETTER__);
  if (!el) return false;
  var r = el.getBoundingClientRect();
  if (!(r.width > 0) || !(r.height > 0)) return false;
  var t = toTop(el.ownerDocument.defaultView);
  if (!t) return false;
  var x = (__X__ - t.x) / t.s, y = (__Y__ - t.y) / t.s;
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
__FRAME_OFFSET__
})()
