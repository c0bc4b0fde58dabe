  // Content the browser skips drawing while it is far off screen (the
  // sections of a long page styled content-visibility: auto) is on the page
  // all the same: find-in-page finds it, and scrolling brings it in. Its
  // rendered text (innerText) is empty until it is drawn, so it is read here
  // from the tree instead. Content skipped for good (content-visibility:
  // hidden, a closed <details>) is not: the plain visibility check counts it
  // as not shown, and it stays out.
  var AUTO_SKIPPED = {contentVisibilityAuto: true};
  // Whether `el` has a box and is skipped only because it is off screen.
  function skippedByAuto(el) {
    return typeof el.checkVisibility === 'function' && !el.checkVisibility(AUTO_SKIPPED) &&
      el.checkVisibility();
  }
  // Whether what `el` holds is skipped so: el is, or it is the section that
  // skips its content (which itself keeps a box of its own size).
  function contentSkipped(el) {
    if (typeof el.checkVisibility !== 'function' || !el.checkVisibility()) return false;
    if (!el.checkVisibility(AUTO_SKIPPED)) return true;
    var view = (el.ownerDocument && el.ownerDocument.defaultView) || window;
    return view.getComputedStyle(el).contentVisibility === 'auto';
  }
  // The text of a skipped subtree as its rendered text will read once drawn:
  // what is not rendered (display: none, visibility: hidden, a closed
  // <details>, content-visibility: hidden) is left out, as are scripts and
  // style sheets; a block starts a line of its own (a paragraph a blank
  // line), table cells are apart by tabs, and white space collapses where
  // its style collapses it. `leaveOut(el, style)` drops elements the caller
  // does not want (a closed panel). Its style is only computed here, for the
  // skipped subtree alone.
  function skippedText(root, leaveOut) {
    var view = (root.ownerDocument && root.ownerDocument.defaultView) || window;
    var unsaid = /^(script|style|template|noscript|head|title|link|meta)$/;
    var out = '';
    var breaks = 0;  // line breaks owed before the next text
    var left = 50000;  // nodes: a skipped region of any size costs no more
    function brk(n) { if (n > breaks) breaks = n; }
    function put(t, collapsed) {
      if (t === '') return;
      if (collapsed && t === ' ' && (breaks > 0 || out === '' || / $|\n$/.test(out))) return;
      if (breaks > 0 && out !== '') out = out.replace(/ +$/, '') + '\n'.repeat(breaks);
      breaks = 0;
      if (collapsed && t.charAt(0) === ' ' && (out === '' || / $|\n$/.test(out))) t = t.slice(1);
      out += t;
    }
    function caseOf(t, st) {
      if (st.textTransform === 'uppercase') return t.toUpperCase();
      if (st.textTransform === 'lowercase') return t.toLowerCase();
      return t;
    }
    function children(n, st) {
      for (var c = n.firstChild; c && left > 0; c = c.nextSibling) {
        left--;
        if (c.nodeType === 3) {
          if (st.visibility === 'hidden' || st.visibility === 'collapse') continue;
          var pre = /^pre|^break-spaces/.test(st.whiteSpace) || st.whiteSpaceCollapse === 'preserve';
          put(caseOf(pre ? c.data : c.data.replace(/[ \t\n\r\f]+/g, ' '), st), !pre);
        } else if (c.nodeType === 1) {
          element(c);
        }
      }
    }
    function element(e) {
      var tag = e.localName;
      if (unsaid.test(tag)) return;
      var st = view.getComputedStyle(e);
      var display = st.display;
      if (display === 'none') return;
      // A slot's own content shows only where nothing is put in it; what is
      // is read where it stands in the tree.
      if (tag === 'slot') {
        if (typeof e.assignedNodes === 'function' && e.assignedNodes().length > 0) return;
        children(e, st);
        return;
      }
      // An element that only passes its children on has no box to check.
      if (display === 'contents') {
        children(e, st);
        return;
      }
      if (typeof e.checkVisibility === 'function' && !e.checkVisibility()) return;
      if (leaveOut && leaveOut(e, st)) return;
      if (tag === 'br') {
        put('\n', false);
        return;
      }
      var inline = /^inline|^ruby/.test(display);
      var cell = display === 'table-cell';
      var lines = tag === 'p' ? 2 : inline || cell ? 0 : 1;
      brk(lines);
      // A closed <details> shows its summary alone: text written straight
      // into it has no element of its own that says it is hidden.
      if (tag === 'details' && !e.open) {
        var summary = e.querySelector(':scope > summary');
        if (summary) element(summary);
      } else {
        children(e, st);
      }
      brk(lines);
      if (cell && e.nextElementSibling) put('\t', false);
    }
    if (root.nodeType === 1) {
      children(root, view.getComputedStyle(root));
    }
    return out.replace(/ +$/, '');
  }
