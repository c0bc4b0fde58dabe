  // Whether `n` is `outer` or inside it as the page is drawn: through the
  // shadow hosts above it, and from content a component shows through a slot
  // to the slot (a dialog component's own fields and buttons are the page's,
  // slotted into the dialog of its shadow root).
  function holds(outer, n) {
    for (; n; n = n.assignedSlot || n.parentNode || n.host) if (n === outer) return true;
    return false;
  }
  function weakHeld(x) { return x && typeof x.deref === 'function' ? x.deref() : x; }
  // The browser's modal dialogs a document has open: those of its own tree,
  // found by their tag (the document keeps a list of them, where a query
  // would walk every element of a large page), and those inside its shadow
  // roots, which no search of the document finds, noted by the change
  // observer as the page opened them (window.__zqModals, weakly, in the
  // order they were shown).
  function openModals(doc) {
    var open = [];
    var dialogs = doc.getElementsByTagName('dialog');
    for (var i = 0; i < dialogs.length; i++) {
      try { if (dialogs[i].open && dialogs[i].matches(':modal')) open.push(dialogs[i]); } catch (e) {}
    }
    var noted = null;
    try { noted = doc.defaultView && doc.defaultView.__zqModals; } catch (e) { noted = null; }
    for (var j = 0; noted && j < noted.length; j++) {
      var d = weakHeld(noted[j]);
      try {
        if (d && d.ownerDocument === doc && open.indexOf(d) < 0 && d.open && d.matches(':modal')) open.push(d);
      } catch (e) {}
    }
    return open;
  }
  // The one on top of the modal dialogs open: the browser shuts off all the
  // others too (a confirmation shown over an edit dialog, or inside it). Only
  // the one on top can hold the focus, which showing it moved into it; else
  // the one shown last, else the last in the document.
  function nativeModal(doc) {
    var open = openModals(doc);
    if (open.length < 2) return open[0] || null;
    var f = doc.activeElement;
    while (f && f.shadowRoot && f.shadowRoot.activeElement) f = f.shadowRoot.activeElement;
    for (var n = f; n; n = n.assignedSlot || n.parentNode || n.host) if (open.indexOf(n) >= 0) return n;
    var noted = null;
    try { noted = doc.defaultView && doc.defaultView.__zqModals; } catch (e) { noted = null; }
    for (var i = noted ? noted.length - 1 : -1; i >= 0; i--) {
      var d = weakHeld(noted[i]);
      if (open.indexOf(d) >= 0) return d;
    }
    return open[open.length - 1];
  }
  // The dialog the page marks modal itself (role dialog or alertdialog with
  // aria-modal="true", over a backdrop of its own) and shows, in the tree of
  // `root` (a document or a shadow root), or null: the page covers what is
  // outside it, which is read as shut off, as the browser's own modal dialog
  // shuts it off. The last one shown is on top. One kept in the page while
  // closed (hidden, see-through, or moved out of the view, as a drawer is)
  // shuts nothing off, nor does one on its way out that lets presses through
  // to the page (pointer-events: none while it fades).
  function ariaModal(root) {
    var marked;
    try { marked = root.querySelectorAll('[aria-modal="true"]'); } catch (e) { return null; }
    if (marked.length === 0) return null;
    var doc = root.nodeType === 9 ? root : root.ownerDocument;
    var view = doc && doc.defaultView;
    for (var i = marked.length - 1; i >= 0; i--) {
      var d = marked[i];
      var role = d.getAttribute('role');
      if (role !== 'dialog' && role !== 'alertdialog') continue;
      var box = d.getBoundingClientRect();
      var shown = box.width > 0 && box.height > 0 ? d : panelOf(d, view);
      if (shown && shownModal(shown, view)) return d;
    }
    return null;
  }
  // Whether the box of a dialog (or of the panel it draws) is in the view,
  // shows, and takes presses.
  function shownModal(d, view) {
    var r = d.getBoundingClientRect();
    if (!(r.width > 0 && r.height > 0)) return false;
    if (view && !(r.right > 0 && r.bottom > 0 && r.left < view.innerWidth && r.top < view.innerHeight)) return false;
    if (typeof d.checkVisibility === 'function' &&
        !d.checkVisibility({visibilityProperty: true, opacityProperty: true})) return false;
    try { if (view && view.getComputedStyle(d).pointerEvents === 'none') return false; } catch (e) {}
    return true;
  }
  // What a marked dialog with no box of its own draws, or null: a component
  // whose host stays empty while its shadow root shows a fixed overlay (the
  // page's fields slotted into it), the body's presses stopped. The first
  // element a few levels down its shadow roots that shows and takes presses
  // (the overlay's backdrop or panel), not a walk of the page.
  function panelOf(d, view) {
    var level = [d], budget = 32;
    for (var depth = 0; depth < 3 && level.length; depth++) {
      var next = [];
      for (var i = 0; i < level.length; i++) {
        var root = level[i].shadowRoot;
        if (!root) continue;
        for (var c = root.firstElementChild; c && budget > 0; c = c.nextElementSibling, budget--) {
          if (notDrawnTags.test(c.localName) || c.localName === 'slot') continue;
          if (shownModal(c, view)) return c;
          next.push(c);
        }
      }
      level = next;
    }
    return null;
  }
  // Whether an element of the body takes part in the page as drawn: shown,
  // and with a box of some size (a focus guard's empty span has none).
  function drawnPart(el) {
    if (typeof el.checkVisibility === 'function' && !el.checkVisibility({visibilityProperty: true})) return false;
    var r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0;
  }
  function hiddenByPage(el) {
    return el.getAttribute('aria-hidden') === 'true' || el.hasAttribute('inert');
  }
  // Whether `el` has a box over the whole window that stays there as the
  // page scrolls and takes every press there: an overlay (an invisible
  // backdrop that closes a menu). A backdrop placed absolute inside a fixed
  // overlay container (which itself lets presses through) is one too; a
  // page's own wrapper as tall as the window is not.
  function coversWindow(el, view, doc) {
    var r = el.getBoundingClientRect();
    var root = doc.documentElement;
    if (!(r.left <= 0 && r.top <= 0 && r.right >= root.clientWidth - 1 && r.bottom >= root.clientHeight - 1)) return false;
    try {
      var st = view.getComputedStyle(el);
      if (st.pointerEvents === 'none') return false;
      if (st.position === 'fixed') return true;
      var holder = st.position === 'absolute' ? el.offsetParent : null;
      return !!holder && view.getComputedStyle(holder).position === 'fixed';
    } catch (e) { return false; }
  }
  // The layer a modal library opens by hiding the rest of the page from
  // readers (aria-hidden or inert on every other drawn element up the tree
  // to the body) while it keeps presses off that rest, or null. The page
  // then draws its menu or dialog over everything without aria-modal: MUI
  // puts a fixed root over the window with an invisible backdrop that takes
  // every press; Radix stops the body's presses (pointer-events: none). A
  // page that hides only a decorative part keeps a second part open, or
  // leaves presses on what it hid. Found from the body down the one part
  // left open at each level, not by a walk of the page.
  var notDrawnTags = /^(script|style|template|link|meta|noscript)$/;
  function hidingModal(doc) {
    var body = doc.body;
    var view = doc.defaultView;
    if (!body || !view) return null;
    var hid = false;
    for (var parent = body, depth = 0; depth < 64; depth++) {
      var open = null;
      for (var c = parent.firstElementChild; c; c = c.nextElementSibling) {
        if (notDrawnTags.test(c.localName) || c.hasAttribute('aria-live')) continue;
        if (hiddenByPage(c)) {
          if (!hid && drawnPart(c)) hid = true;
          continue;
        }
        if (!drawnPart(c)) continue;
        if (open !== null) return null;
        open = c;
      }
      if (open === null) return null;
      if (!hid) {
        parent = open;
        continue;
      }
      // The overlay over the window may be a part of the layer: a backdrop
      // beside the panel, or the box that holds the panel in its middle. A
      // layer's container may let presses through itself, its backdrop
      // taking them (the CDK's overlay container).
      for (var k = open.firstElementChild, n = 0; k && n < 16; k = k.nextElementSibling, n++) {
        if (coversWindow(k, view, doc)) return open;
      }
      try { if (view.getComputedStyle(open).pointerEvents === 'none') return null; } catch (e) { return null; }
      var bodyOff = false;
      try { bodyOff = view.getComputedStyle(body).pointerEvents === 'none'; } catch (e) {}
      if (bodyOff || coversWindow(open, view, doc)) return open;
      var root = doc.documentElement;
      var hit = doc.elementFromPoint(root.clientWidth / 2, root.clientHeight / 2);
      if (!hit || !holds(open, hit)) return null;
      for (var up = hit; up && up !== open; up = up.parentNode || up.host) {
        if (up.nodeType === 1 && coversWindow(up, view, doc)) return open;
      }
      return null;
    }
    return null;
  }
  // Whether `el` is a mask: an empty box over the whole window that takes
  // every press there and draws nothing of the page.
  function isMask(el, view, doc) {
    if (el.firstElementChild || /\S/.test(el.textContent)) return false;
    if (typeof el.checkVisibility === 'function' && !el.checkVisibility({visibilityProperty: true})) return false;
    return coversWindow(el, view, doc);
  }
  // Whether the element drawn at (x, y) of the window is `el` or inside it.
  function drawnAt(doc, x, y, el) {
    var hit = doc.elementFromPoint(x, y);
    return !!hit && holds(el, hit);
  }
  // The dialog shown over the mask `mask` of a layer, or null: a shown role
  // dialog (or alertdialog) after the mask in the layer that holds it (of
  // several, the last is on top), drawn over the mask, while a press beside
  // it reaches the mask or the layer over it, not the page.
  var dialogRoles = '[role="dialog"],[role="alertdialog"]';
  function dialogOver(mask, view, doc) {
    var root = doc.documentElement;
    var w = root.clientWidth, h = root.clientHeight;
    var layer = mask.parentElement;
    for (var s = layer.lastElementChild; s && s !== mask; s = s.previousElementSibling) {
      var found = s.matches(dialogRoles) ? [s] : s.querySelectorAll(dialogRoles);
      for (var j = found.length - 1; j >= 0; j--) {
        var d = found[j];
        var r = d.getBoundingClientRect();
        if (!(r.width > 0 && r.height > 0 && r.right > 0 && r.bottom > 0 && r.left < w && r.top < h)) continue;
        if (typeof d.checkVisibility === 'function' &&
            !d.checkVisibility({visibilityProperty: true, opacityProperty: true})) continue;
        try { if (view.getComputedStyle(d).pointerEvents === 'none') continue; } catch (e) {}
        var cx = Math.min(Math.max((r.left + r.right) / 2, 0), w - 1);
        var cy = Math.min(Math.max((r.top + r.bottom) / 2, 0), h - 1);
        var hit = doc.elementFromPoint(cx, cy);
        if (!hit || !holds(d, hit)) continue;
        // The corner of the window farthest from the dialog.
        var bx = cx < w / 2 ? w - 1 : 0, by = cy < h / 2 ? h - 1 : 0;
        if (bx >= r.left && bx < r.right && by >= r.top && by < r.bottom) return d;
        var up = doc.elementFromPoint(bx, by);
        while (up && up.parentElement !== layer) up = up.parentElement;
        for (var after = mask; up && after; after = after.nextElementSibling) if (after === up) return d;
        return null;
      }
    }
    return null;
  }
  // The dialog a library shows over a mask of its own, with neither
  // aria-modal nor the rest of the page hidden (Naive UI), or null. The
  // mask is looked for from the body down three levels, as layers are
  // mounted, not by a walk of the page.
  function maskedDialog(doc) {
    var view = doc.defaultView;
    if (!doc.body || !view) return null;
    var level = [doc.body], budget = 256;
    for (var depth = 0; depth < 3 && level.length; depth++) {
      var next = [];
      for (var i = 0; i < level.length; i++) {
        for (var c = level[i].firstElementChild; c && budget > 0; c = c.nextElementSibling, budget--) {
          if (notDrawnTags.test(c.localName)) continue;
          if (!isMask(c, view, doc)) {
            next.push(c);
            continue;
          }
          var d = dialogOver(c, view, doc);
          if (d) return d;
        }
      }
      level = next;
    }
    return null;
  }
  // The modal dialog of a document that shuts off the rest of it, or null:
  // the browser's own on top, else one the page marks, in the document or
  // in one of the shadow roots `roots` of it (a component library's dialog
  // draws its panel inside its shadow root), else the layer the page opened
  // by hiding the rest of it, else a dialog shown over a mask of its own.
  function topModal(doc, roots) {
    var modal = nativeModal(doc) || ariaModal(doc);
    for (var i = 0; !modal && roots && i < roots.length; i++) {
      var root = weakHeld(roots[i]);
      if (root && root.ownerDocument === doc && root.host && root.host.isConnected) modal = ariaModal(root);
    }
    return modal || hidingModal(doc) || maskedDialog(doc);
  }
