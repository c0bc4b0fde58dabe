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
  // Widgets found to take the wheel for themselves: later turns pass them
  // over at once instead of giving each another turn of its own.
  var takers = window.__zqWheelTakers;
  if (!(takers instanceof WeakSet)) {
    takers = new WeakSet();
    Object.defineProperty(window, '__zqWheelTakers', {value: takers, configurable: true});
  }
  function taken(el) { return takers.has(el); }
  if (window.__zqWheelHeld && typeof window.__zqWheelHeld.undo === 'function') window.__zqWheelHeld.undo();
  window.__zqWheelHeld = null;
  if (!dx && !dy) return null;
  var at = pick();
  arm(at ? at.x : 0, at ? at.y : 0, !at);
  return at;
__POINTER_REACH__
  function deepAt(x, y) { return deepest(doc, x, y); }
  function inside(n, box) { return box === window || (box && box.nodeType === 9) || within(n, box); }
  function describe(n) {
    if (n === window) return 'window';
    if (!n || n.nodeType !== 1) return 'document';
    var s = n.localName;
    if (n.id) s += '#' + n.id;
    if (typeof n.className === 'string' && n.className.trim()) s += '.' + n.className.trim().split(/\s+/).join('.');
    return s.slice(0, 120);
  }
  // Where the window and every box that could take the wheel at (px, py)
  // stand now, so that the tool can tell the caller whether the wheel moved
  // any, and who cancelled it. Not known over a frame, whose own boxes take
  // it.
  function arm(px, py, corner) {
    var n = deepAt(px, py);
    var held = [[root, root.scrollLeft, root.scrollTop]];
    for (var depth = 0; n && depth < 256; depth++) {
      if (n.nodeType === 1) {
        if (n.localName === 'iframe' || n.localName === 'frame') return;
        if (n !== root) held.push([n, n.scrollLeft, n.scrollTop]);
      }
      n = n.assignedSlot || n.parentNode || n.host || null;
    }
    var state = {x: window.scrollX, y: window.scrollY, boxes: held, event: null, taker: null};
    // Who cancels the wheel is the listener's element when it calls
    // preventDefault; the capture on the window sees the event first.
    var proto = Event.prototype, native = proto.preventDefault;
    function cancel() {
      if (this && this.type === 'wheel' && (!state.event || this === state.event)) {
        state.event = this;
        if (!state.taker) state.taker = this.currentTarget;
      }
      return native.apply(this, arguments);
    }
    function seen(e) { if (!state.event) state.event = e; }
    proto.preventDefault = cancel;
    window.addEventListener('wheel', seen, {capture: true, passive: true});
    state.undo = function () {
      window.removeEventListener('wheel', seen, {capture: true});
      if (proto.preventDefault === cancel) proto.preventDefault = native;
    };
    // What the wheel did: whether it moved the window or a box, who took it
    // for itself when it moved nothing, and, where the page could move, the
    // point for a second turn outside the element that took the first.
    state.settle = function (again) {
      state.undo();
      var out = {moved: window.scrollX !== state.x || window.scrollY !== state.y};
      for (var i = 0; !out.moved && i < held.length; i++) {
        if (held[i][0].scrollLeft !== held[i][1] || held[i][0].scrollTop !== held[i][2]) out.moved = true;
      }
      var e = state.event;
      if (out.moved || !e || !e.defaultPrevented) return out;
      var taker = state.taker || e.target;
      out.taken_by = describe(taker);
      if (state.taker && state.taker.nodeType === 1 && state.taker !== root &&
          state.taker !== doc.documentElement && state.taker !== body) {
        takers.add(state.taker);
      }
      // A widget that takes the wheel for itself (a map zooms with it)
      // cancels it, and no page script can list who listens: where the
      // corner was kept on a page that can move, the wheel turns once more
      // where the page itself takes it, outside the element that cancelled.
      if (!again || !corner || !state.taker || !windowMoves()) return out;
      var points = spare();
      for (var k = 0; k < points.length; k++) {
        var x = points[k][0], y = points[k][1];
        if (pageAt(x, y) && !inside(deepAt(x, y), state.taker)) {
          arm(x, y, false);
          if (window.__zqWheelHeld) out.retry = {x: x, y: y};
          return out;
        }
      }
      return out;
    };
    window.__zqWheelHeld = state;
  }
  // Whether the page itself takes a wheel at (x, y): no frame, no box that
  // scrolls by itself and no widget known to take it there.
  function pageAt(x, y) {
    var hit = deepAt(x, y);
    return !!hit && hit.localName !== 'iframe' && hit.localName !== 'frame' &&
      around(x, y, scroller) === false && around(x, y, taken) === false;
  }
  // The points pick() tries, then a finer grid nearer the edges, nearest
  // the middle first: a widget may cover most of the window.
  function spare() {
    var w = doc.documentElement.clientWidth || innerWidth, h = doc.documentElement.clientHeight || innerHeight;
    var parts = [1 / 2, 1 / 4, 3 / 4, 1 / 8, 7 / 8, 1 / 16, 15 / 16], grid = [];
    for (var i = 0; i < parts.length; i++) {
      for (var j = 0; j < parts.length; j++) grid.push([w * parts[i], h * parts[j]]);
    }
    grid.sort(function (a, b) {
      return Math.abs(a[0] - w / 2) / w + Math.abs(a[1] - h / 2) / h - Math.abs(b[0] - w / 2) / w - Math.abs(b[1] - h / 2) / h;
    });
    return candidates().concat(grid);
  }
  function candidates() {
    var w = innerWidth, h = innerHeight;
    return [[w / 2, h / 2], [w / 4, h / 2], [3 * w / 4, h / 2], [w / 2, h / 4], [w / 2, 3 * h / 4]];
  }
  function pick() {
    var points = candidates();
    // The page can move, but a box of its own under the corner (a fixed side
    // menu) would take the wheel: it goes where the page itself takes it, as a
    // user scrolling the page puts the pointer over its content.
    if (windowMoves() && around(0, 0, scroller)) {
      for (var k = 0; k < points.length; k++) {
        if (around(points[k][0], points[k][1], scroller) === false) return {x: points[k][0], y: points[k][1]};
      }
      return null;
    }
    if (windowMoves() && around(0, 0, taken)) {
      var grid = spare();
      for (var g = 0; g < grid.length; g++) {
        if (pageAt(grid[g][0], grid[g][1])) return {x: grid[g][0], y: grid[g][1]};
      }
    }
    if (movesAt(0, 0) || windowScrolls()) return null;
    for (var i = 0; i < points.length; i++) {
      if (movesAt(points[i][0], points[i][1])) return {x: points[i][0], y: points[i][1]};
    }
    return null;
  }
})(__DX__, __DY__)
