(function () {
  // An element outside the viewport is brought into it, as a click brings
  // its own, and its centre answered in the top window's coordinates; null
  // when it is gone or has no box.
  var el = window.__zqFind ? window.__zqFind(__LETTER__) : document.querySelector(__SELECTOR__);
  if (!el) return null;
  // At once, also where the page asks for smooth scrolling.
  try { el.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'}); } catch (e) { return null; }
  var r = el.getBoundingClientRect();
  if (!(r.width > 0) || !(r.height > 0)) return null;
  var x = r.left + r.width / 2;
  var y = r.top + r.height / 2;
  for (var w = el.ownerDocument.defaultView; w && w !== window.top; w = w.parent) {
    if (!w.frameElement) return null;
    var f = w.frameElement.getBoundingClientRect();
    x += f.left;
    y += f.top;
  }
  return {x: x, y: y};
})()
