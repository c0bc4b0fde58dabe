  // The boxes whose overflow acts on `el`, nearest first, short of the page's
  // own scroller, each as {node, style}. A box an element positioned out of
  // it escapes (one absolute whose containing block lies further out, or one
  // fixed to the viewport) holds nothing of it, and overflow acts on nothing
  // in a box that holds only lines of text.
  function holdersOf(el) {
    var doc = el.ownerDocument;
    var view = doc.defaultView;
    // Escaping while on the way to the element's containing block.
    var position = view.getComputedStyle(el).position;
    var found = [];
    for (var n = el.assignedSlot || el.parentNode, depth = 0; n && depth < 4096;
         n = n.assignedSlot || n.parentNode || n.host, depth++) {
      if (n.nodeType !== 1) continue;
      if (n === doc.scrollingElement || n === doc.body || n === doc.documentElement) break;
      var st = view.getComputedStyle(n);
      if (position === 'absolute' || position === 'fixed') {
        var holds = st.transform !== 'none' || st.perspective !== 'none' || st.filter !== 'none' ||
          /paint|layout|strict|content/.test(st.contain) ||
          (position === 'absolute' && st.position !== 'static');
        if (!holds) continue;
      }
      position = st.position;
      if (/^(inline|contents)$|^table-(row|column)/.test(st.display)) continue;
      if (st.overflowX !== 'visible' || st.overflowY !== 'visible') found.push({node: n, style: st});
    }
    return found;
  }
  // The containers that cut off what of `el` overflows them and that no user
  // can scroll (overflow hidden or clip: a card of a fixed height, a
  // carousel's window, whose own buttons move it), nearest first. Each is
  // {node, x, y, left, top}: whether it cuts along each axis, and where the
  // page had it scrolled.
  function clipsOf(el) {
    var cuts = function (o) { return o === 'hidden' || o === 'clip'; };
    var found = [];
    holdersOf(el).forEach(function (h) {
      var st = h.style;
      if (cuts(st.overflowX) || cuts(st.overflowY)) {
        found.push({node: h.node, x: cuts(st.overflowX), y: cuts(st.overflowY),
                    left: h.node.scrollLeft, top: h.node.scrollTop});
      }
    });
    return found;
  }
  // Where a user turns the wheel to bring `el` into view: the nearest box
  // that scrolls (overflow auto or scroll, with more to show than it has
  // room for) and cuts `el` off along such an axis. A page may answer a
  // scroll it did not see a user make: a select's list puts its scroll back
  // to the chosen option when the list moves while the pointer is elsewhere.
  // Answers {box, x, y, dx, dy}: the middle of what shows of the box, in
  // the coordinates of `el`'s viewport, and the turn that brings `el` to the
  // box's middle, in the box's pixels. Null where no such box cuts `el` off,
  // or where what shows of the box is covered there or lies outside the
  // viewport: a wheel there would turn something else.
  function wheelTurn(el) {
    var doc = el.ownerDocument;
    var view = doc.defaultView;
    var r = el.getBoundingClientRect();
    if (!(r.width > 0) || !(r.height > 0)) return null;
    var scrolls = function (o) { return o === 'auto' || o === 'scroll'; };
    var holders = holdersOf(el);
    for (var i = 0; i < holders.length; i++) {
      var n = holders[i].node;
      var st = holders[i].style;
      var alongY = scrolls(st.overflowY) && n.scrollHeight > n.clientHeight;
      var alongX = scrolls(st.overflowX) && n.scrollWidth > n.clientWidth;
      if (!alongX && !alongY) continue;
      var b = n.getBoundingClientRect();
      var s = n.offsetWidth > 0 && b.width > 0 ? b.width / n.offsetWidth : 1;
      var room = {left: b.left + s * n.clientLeft, top: b.top + s * n.clientTop};
      room.right = room.left + s * n.clientWidth;
      room.bottom = room.top + s * n.clientHeight;
      var dx = 0;
      var dy = 0;
      if (alongY && (r.top < room.top - 0.5 || r.bottom > room.bottom + 0.5))
        dy = ((r.top + r.bottom) - (room.top + room.bottom)) / 2 / s;
      if (alongX && (r.left < room.left - 0.5 || r.right > room.right + 0.5))
        dx = ((r.left + r.right) - (room.left + room.right)) / 2 / s;
      // This box shows the element whole along the axes it scrolls: one
      // further out may cut it off.
      if (!dx && !dy) continue;
      var part = shownPart(room, clipsOf(n), view);
      if (part.cut) return null;
      var x = (part.left + part.right) / 2;
      var y = (part.top + part.bottom) / 2;
      if (!(x >= 0 && y >= 0 && x < view.innerWidth && y < view.innerHeight)) return null;
      var hit = doc.elementFromPoint(x, y);
      for (var h = hit, depth = 0; h && h !== n && depth < 4096; h = h.assignedSlot || h.parentNode || h.host, depth++) {}
      if (!hit || h !== n) return null;
      return {box: n, x: x, y: y, dx: dx, dy: dy};
    }
    return null;
  }
  // Brings `el` to the middle of the view, at once (also where the page asks
  // for smooth scrolling), along the axes a user can scroll: a list that
  // scrolls down and hides what overflows sideways (a select's popup, a chat
  // pane) is scrolled down. `clips` (from clipsOf, read before) are put back
  // where the page had them along each axis they cut, which only the page's
  // own buttons move. False where the browser refused the scroll.
  function bringIntoView(el, clips) {
    try {
      el.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'});
    } catch (e) {
      return false;
    }
    for (var i = 0; i < clips.length; i++) {
      var c = clips[i];
      if (c.x && c.node.scrollLeft !== c.left) c.node.scrollLeft = c.left;
      if (c.y && c.node.scrollTop !== c.top) c.node.scrollTop = c.top;
    }
    return true;
  }
  // What shows of the box `r` (one of the element's, in its viewport's
  // coordinates) inside those containers and the viewport, as {left, top,
  // right, bottom}: a user presses or points at that part, and a centre the
  // containers cut away lies on something else. {cut: true, collapsed} when
  // a container leaves nothing of it, `collapsed` when that container is a
  // closed panel of no size rather than a window that slides. A box wholly
  // outside the viewport is answered whole, for the caller to bring it in.
  function shownPart(r, clips, view) {
    var part = {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
    for (var i = 0; i < clips.length; i++) {
      var c = clips[i];
      var b = c.node.getBoundingClientRect();
      // What overflows is cut at the padding box, inside the borders; a
      // transform scales the container's own measures.
      var s = c.node.offsetWidth > 0 && b.width > 0 ? b.width / c.node.offsetWidth : 1;
      var left = b.left + s * c.node.clientLeft;
      var top = b.top + s * c.node.clientTop;
      if (c.x) {
        part.left = Math.max(part.left, left);
        part.right = Math.min(part.right, left + s * c.node.clientWidth);
      }
      if (c.y) {
        part.top = Math.max(part.top, top);
        part.bottom = Math.min(part.bottom, top + s * c.node.clientHeight);
      }
      if (!(part.right > part.left) || !(part.bottom > part.top)) {
        return {cut: true, collapsed: (c.x && !(b.width > 0)) || (c.y && !(b.height > 0))};
      }
    }
    var seen = {left: Math.max(part.left, 0), top: Math.max(part.top, 0),
                right: Math.min(part.right, view.innerWidth), bottom: Math.min(part.bottom, view.innerHeight)};
    return seen.right > seen.left && seen.bottom > seen.top ? seen : part;
  }
