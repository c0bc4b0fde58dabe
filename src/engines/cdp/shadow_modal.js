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
      var r = d.getBoundingClientRect();
      if (!(r.width > 0 && r.height > 0)) continue;
      if (view && !(r.right > 0 && r.bottom > 0 && r.left < view.innerWidth && r.top < view.innerHeight)) continue;
      if (typeof d.checkVisibility === 'function' &&
          !d.checkVisibility({visibilityProperty: true, opacityProperty: true})) continue;
      try { if (view && view.getComputedStyle(d).pointerEvents === 'none') continue; } catch (e) {}
      return d;
    }
    return null;
  }
  // The modal dialog of a document that shuts off the rest of it, or null:
  // the browser's own on top, else one the page marks, in the document or
  // in one of the shadow roots `roots` of it (a component library's dialog
  // draws its panel inside its shadow root).
  function topModal(doc, roots) {
    var modal = nativeModal(doc) || ariaModal(doc);
    for (var i = 0; !modal && roots && i < roots.length; i++) {
      var root = weakHeld(roots[i]);
      if (root && root.ownerDocument === doc && root.host && root.host.isConnected) modal = ariaModal(root);
    }
    return modal;
  }
