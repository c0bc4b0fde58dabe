(function () {
  // Where the pointer goes to hover the element, in the top window's
  // coordinates, and what it reaches there: {x, y, blocker}, where blocker is
  // null when the pointer reaches the element (or what it holds or what holds
  // it, or a label of it), else what covers it. An element outside the viewport is first
  // brought into it, as a click brings its own. null when the element is
  // gone; {nobox: true} when it has no box (hidden, or never drawn).
  var el = window.__zqFind ? window.__zqFind(__LETTER__) : document.querySelector(__SELECTOR__);
  if (!el) return null;
  // Read before anything is scrolled: where the page had them is where they
  // are put back.
  var clips = clipsOf(el);
  // The centre of what shows of the element, where a user points at it (a
  // button a card of a fixed height cuts in half); that of its whole box
  // where nothing does.
  function centre() {
    var r = el.getBoundingClientRect();
    if (!(r.width > 0) || !(r.height > 0)) return null;
    var t = toTop(el.ownerDocument.defaultView);
    if (!t) return null;
    var part = shownPart(r, clips, el.ownerDocument.defaultView);
    if (part.cut) part = r;
    var lx = (part.left + part.right) / 2, ly = (part.top + part.bottom) / 2;
    return {lx: lx, ly: ly, x: t.x + t.s * lx, y: t.y + t.s * ly};
  }
__FRAME_OFFSET__
__VISIBLE_PART__
  var at = centre();
  if (!at) return {nobox: true};
  if (!(at.x >= 0 && at.y >= 0 && at.x < window.innerWidth && at.y < window.innerHeight)) {
    if (!bringIntoView(el, clips)) return null;
    at = centre();
    if (!at) return {nobox: true};
  }
__POINTER_REACH__
  // The element, what it holds, or what holds it: the point reaches text
  // slotted into it through its host, which is all a look from outside the
  // host tells.
  function reaches(hit) {
    if (!hit) return false;
    if (within(hit, el) || within(el, hit)) return true;
    var labels = el.labels;
    for (var i = 0; labels && i < labels.length; i++) {
      for (var n = hit; n; n = n.parentNode) if (n === labels[i]) return true;
    }
    return false;
  }
__DESCRIBED__
__DRAWN_TEXT__
  // What covers the element at its centre, null where the pointer reaches
  // it; `held` tells whether the hit was only what holds the element.
  var held = false;
  function judge() {
    var hit = deepest(el.ownerDocument, at.lx, at.ly);
    held = !!hit && !within(hit, el) && within(el, hit);
    var blocker = reaches(hit) ? null : described(hit);
    // Each frame the element is in must itself be reached at that point.
    var lx = at.lx, ly = at.ly;
    for (var w = el.ownerDocument.defaultView; !blocker && w && w !== window.top; w = w.parent) {
      var frame = w.frameElement;
      var o = frameOffset(frame);
      lx = o.x + o.s * lx;
      ly = o.y + o.s * ly;
      var outer = deepest(frame.ownerDocument, lx, ly);
      if (outer !== frame) blocker = described(outer);
    }
    return blocker;
  }
  var blocker = judge();
  // Covered (a sticky header over it), or cut off by a box that scrolls (the
  // pointer would land on the box): brought to the middle of each box that
  // scrolls and looked at again, as a click does.
  if (blocker || held) {
    if (bringIntoView(el, clips)) {
      var again = centre();
      if (again) {
        at = again;
        blocker = judge();
      }
    }
  }
  // Only what holds the element is there (a ring or a slice of a pie, whose
  // box is mostly someone else's): a point of its own is looked for over a
  // grid of points in each of its first boxes.
  if (held && !blocker) {
    var t = toTop(el.ownerDocument.defaultView);
    var boxes = el.getClientRects();
    search: for (var i = 0; t && i < boxes.length && i < 4; i++) {
      var q = boxes[i];
      for (var row = 0; row < 5 && q.width > 0 && q.height > 0; row++) {
        for (var col = 0; col < 5; col++) {
          var lx = q.left + q.width * (col + 0.5) / 5, ly = q.top + q.height * (row + 0.5) / 5;
          var hit = deepest(el.ownerDocument, lx, ly);
          if (hit && within(hit, el)) {
            at = {lx: lx, ly: ly, x: t.x + t.s * lx, y: t.y + t.s * ly};
            blocker = judge();
            break search;
          }
        }
      }
    }
  }
  // The viewport the point is judged against, read here rather than from a
  // snapshot, which would letter a changed page anew.
  return {x: at.x, y: at.y, blocker: blocker, vw: window.innerWidth, vh: window.innerHeight};
})()
