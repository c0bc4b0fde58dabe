(function () {
  // The element's box in the top window's coordinates, once it is in view:
  // one the viewport does not hold whole is first brought into it, as a click
  // brings its own. null when the element is gone or has no box.
  var el = window.__zqFind ? window.__zqFind(__LETTER__) : document.querySelector(__SELECTOR__);
  if (!el) return null;
  function box() {
    var r = el.getBoundingClientRect();
    if (!(r.width > 0) || !(r.height > 0)) return null;
    var t = toTop(el.ownerDocument.defaultView);
    if (!t) return null;
    return {x: t.x + t.s * r.left, y: t.y + t.s * r.top, width: t.s * r.width, height: t.s * r.height};
  }
__FRAME_OFFSET__
  var b = box();
  if (b && (b.x < 0 || b.y < 0 || b.x + b.width > window.innerWidth ||
            b.y + b.height > window.innerHeight)) {
    // At once, also where the page asks for smooth scrolling. One longer or
    // wider than the viewport shows its start (a list's heading and first
    // rows), not a slice of its middle.
    try {
      el.scrollIntoView({block: b.height > window.innerHeight ? 'start' : 'center',
                         inline: b.width > window.innerWidth ? 'start' : 'center', behavior: 'instant'});
    } catch (e) {}
    b = box();
  }
  // The capture is in device pixels: its width against the viewport's gives
  // the scale of the box within it.
  if (b) b.view_width = window.innerWidth;
  return b;
})()
