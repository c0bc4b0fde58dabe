  // The containers that cut off what of `el` overflows them and that no user
  // can scroll (overflow hidden or clip: a card of a fixed height, a
  // carousel's window, whose own buttons move it), nearest first, short of
  // the page's own scroller. Each is {node, x, y, left, top}: whether it cuts
  // along each axis, and where the page had it scrolled. A container an
  // element positioned out of it escapes (one absolute whose containing
  // block lies further out, or one fixed to the viewport) cuts nothing of it.
  function clipsOf(el) {
    var doc = el.ownerDocument;
    var view = doc.defaultView;
    var cuts = function (o) { return o === 'hidden' || o === 'clip'; };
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
      // Overflow cuts nothing in a box that holds only lines of text, or in
      // none at all.
      if (/^(inline|contents)$|^table-(row|column)/.test(st.display)) continue;
      if (cuts(st.overflowX) || cuts(st.overflowY)) {
        found.push({node: n, x: cuts(st.overflowX), y: cuts(st.overflowY),
                    left: n.scrollLeft, top: n.scrollTop});
      }
    }
    return found;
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
