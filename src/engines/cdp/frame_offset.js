  // Where a frame's document lies in its parent's viewport: a point (x, y)
  // of the frame's viewport is at (o.x + o.s * x, o.y + o.s * y) of its
  // parent's. The frame's border and padding come before its document, and
  // a transform or zoom on the frame or around it scales the whole: its box
  // as drawn against its box as laid out.
  function frameOffset(fe) {
    var r = fe.getBoundingClientRect();
    var s = fe.offsetWidth > 0 && r.width > 0 ? r.width / fe.offsetWidth : 1;
    var view = fe.ownerDocument && fe.ownerDocument.defaultView;
    var st = view ? view.getComputedStyle(fe) : null;
    var left = st ? parseFloat(st.paddingLeft) || 0 : 0;
    var top = st ? parseFloat(st.paddingTop) || 0 : 0;
    return {x: r.left + s * (fe.clientLeft + left), y: r.top + s * (fe.clientTop + top), s: s};
  }
  // Where the viewport of `view` (the top window's or a frame's below it)
  // lies in the top window's: a point (x, y) of it is at (t.x + t.s * x,
  // t.y + t.s * y) there. null where a window between is not a frame of
  // this page.
  function toTop(view) {
    var t = {x: 0, y: 0, s: 1};
    for (var w = view; w && w !== window.top; w = w.parent) {
      if (!w.frameElement) return null;
      var o = frameOffset(w.frameElement);
      t = {x: o.x + o.s * t.x, y: o.y + o.s * t.y, s: o.s * t.s};
    }
    return t;
  }
