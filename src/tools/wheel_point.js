(function (dx, dy) {
  // Where a wheel turned by (dx, dy) moves the page: the tool turns it over
  // the top left corner, which scrolls what lies there or the nearest box
  // around it that can move that way. An application laid out to the window's
  // height (a header over a pane that scrolls by itself) has nothing there
  // that can: the wheel then goes to the middle of a pane that can, as a user
  // puts the pointer over the content. A side menu that scrolls by itself at
  // the corner of a page that scrolls is passed over for the page. null keeps
  // the corner.
  var doc = document;
  var root = doc.scrollingElement || doc.documentElement;
  var body = doc.body;
  function scrolls(v) { return v === 'auto' || v === 'scroll' || v === 'overlay'; }
  function roomY(el) {
    return dy > 0 ? el.scrollTop + el.clientHeight < el.scrollHeight - 1 : dy < 0 && el.scrollTop > 0;
  }
  function roomX(el) {
    return dx > 0 ? el.scrollLeft + el.clientWidth < el.scrollWidth - 1 : dx < 0 && el.scrollLeft > 0;
  }
  // The window's own overflow is the root's, or the body's when the root
  // leaves it visible.
  var rootStyle = getComputedStyle(doc.documentElement);
  var bodyStyle = body ? getComputedStyle(body) : rootStyle;
  var bodyIsRoot = rootStyle.overflowY === 'visible' && rootStyle.overflowX === 'visible';
  var windowStyle = bodyIsRoot ? bodyStyle : rootStyle;
  var lockedY = windowStyle.overflowY === 'hidden' || windowStyle.overflowY === 'clip';
  var lockedX = windowStyle.overflowX === 'hidden' || windowStyle.overflowX === 'clip';
  function windowMoves() { return (!lockedY && roomY(root)) || (!lockedX && roomX(root)); }
  // A window that scrolls along the wheel at all keeps the corner, also at
  // the end of its range: that end is the page's.
  function windowScrolls() {
    return (dy && !lockedY && root.scrollHeight > root.clientHeight + 1) ||
      (dx && !lockedX && root.scrollWidth > root.clientWidth + 1);
  }
  function moves(el) {
    if (el === root || el === doc.documentElement || (el === body && bodyIsRoot)) return false;
    var s = getComputedStyle(el);
    return (scrolls(s.overflowY) && roomY(el)) || (scrolls(s.overflowX) && roomX(el));
  }
  // A box of its own that scrolls along the wheel: it takes the wheel first,
  // and at its end may keep it (overscroll-behavior: contain, as sidebars set).
  function scroller(el) {
    if (el === root || el === doc.documentElement || (el === body && bodyIsRoot)) return false;
    var s = getComputedStyle(el);
    return (dy && scrolls(s.overflowY) && el.scrollHeight > el.clientHeight + 1) ||
      (dx && scrolls(s.overflowX) && el.scrollWidth > el.clientWidth + 1);
  }
  // Whether a test holds for the element at (x, y) or a box around it; null
  // where nothing is there.
  function around(x, y, test) {
    var n = doc.elementFromPoint(x, y);
    if (!n) return null;
    for (; n;) {
      if (n.nodeType === 1 && test(n)) return true;
      if (n.parentNode && n.parentNode.nodeType === 1) n = n.parentNode;
      else n = n.parentNode && n.parentNode.host ? n.parentNode.host : null;
    }
    return false;
  }
  // Whether a wheel over the element at (x, y) moves anything.
  function movesAt(x, y) { return around(x, y, moves) === true || windowMoves(); }
  window.__zqWheelHeld = null;
  if (!dx && !dy) return null;
  var at = pick();
  // Where the window and every box that could take the wheel at that point
  // stand now, so that the tool can tell the caller whether the wheel moved
  // any. Not known over a frame, whose own boxes take it.
  var px = at ? at.x : 0, py = at ? at.y : 0;
  var n = doc.elementFromPoint(px, py);
  for (var dive = 0; n && n.shadowRoot && dive < 32; dive++) {
    var inner = n.shadowRoot.elementFromPoint(px, py);
    if (!inner || inner === n) break;
    n = inner;
  }
  var held = [[root, root.scrollLeft, root.scrollTop]];
  for (var depth = 0; n && depth < 256; depth++) {
    if (n.nodeType === 1) {
      if (n.localName === 'iframe' || n.localName === 'frame') return at;
      if (n !== root) held.push([n, n.scrollLeft, n.scrollTop]);
    }
    n = n.assignedSlot || n.parentNode || n.host || null;
  }
  window.__zqWheelHeld = {x: window.scrollX, y: window.scrollY, boxes: held};
  return at;
  function pick() {
    var w = innerWidth, h = innerHeight;
    var points = [[w / 2, h / 2], [w / 4, h / 2], [3 * w / 4, h / 2], [w / 2, h / 4], [w / 2, 3 * h / 4]];
    // The page can move, but a box of its own under the corner (a fixed side
    // menu) would take the wheel: it goes where the page itself takes it, as a
    // user scrolling the page puts the pointer over its content.
    if (windowMoves() && around(0, 0, scroller)) {
      for (var k = 0; k < points.length; k++) {
        if (around(points[k][0], points[k][1], scroller) === false) return {x: points[k][0], y: points[k][1]};
      }
      return null;
    }
    if (movesAt(0, 0) || windowScrolls()) return null;
    for (var i = 0; i < points.length; i++) {
      if (movesAt(points[i][0], points[i][1])) return {x: points[i][0], y: points[i][1]};
    }
    return null;
  }
})(__DX__, __DY__)
