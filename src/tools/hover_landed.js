(function () {
  // Whether the pointer, at (__X__, __Y__) of the top window after hover's
  // moves, is still over the element it was taken to: null when it is (the
  // point lies in the element's box, or on what it holds or a label of it),
  // else why not and what the pointer is over instead: {gone: true, over}
  // when the element left the page or no longer shows (a menu the way
  // crossed closed the one it was in), {away: true, over} when it moved off.
  var x = __X__, y = __Y__;
  var el = window.__zqFind ? window.__zqFind(__LETTER__) : document.querySelector(__SELECTOR__);
__FRAME_OFFSET__
__POINTER_REACH__
__DESCRIBED__
__DRAWN_TEXT__
  var over = described(deepest(document, x, y));
  if (!el || !el.isConnected) return {gone: true, over: over};
  var t = toTop(el.ownerDocument.defaultView);
  if (!t || !(t.s > 0)) return null;
  var lx = (x - t.x) / t.s, ly = (y - t.y) / t.s;
  var boxes = el.getClientRects();
  var shown = false;
  // Half a pixel of slack: the centre was measured before the moves, and a
  // box laid out anew lands on other fractions of a pixel.
  for (var i = 0; i < boxes.length; i++) {
    var b = boxes[i];
    if (!(b.width > 0 && b.height > 0)) continue;
    shown = true;
    if (lx >= b.left - 0.5 && lx <= b.right + 0.5 && ly >= b.top - 0.5 && ly <= b.bottom + 0.5) return null;
  }
  var hit = deepest(el.ownerDocument, lx, ly);
  if (hit && within(hit, el)) return null;
  var labels = el.labels;
  for (var k = 0; hit && labels && k < labels.length; k++) if (within(hit, labels[k])) return null;
  return shown ? {away: true, over: over} : {gone: true, over: over};
})()
