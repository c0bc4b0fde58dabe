  // The modal dialog open inside a shadow root of `doc`, or null: the change
  // observer notes each one a page opens (window.__zqModals, weakly).
  function shadowModal(doc) {
    var noted = null;
    try { noted = doc.defaultView && doc.defaultView.__zqModals; } catch (e) { noted = null; }
    if (!noted) return null;
    for (var i = noted.length - 1; i >= 0; i--) {
      var d = noted[i] && typeof noted[i].deref === 'function' ? noted[i].deref() : noted[i];
      try { if (d && d.ownerDocument === doc && d.open && d.matches(':modal')) return d; } catch (e) {}
    }
    return null;
  }
  // The dialog the page marks modal itself (role dialog or alertdialog with
  // aria-modal="true", over a backdrop of its own) and shows, or null: the
  // page covers what is outside it, which is read as shut off, as the
  // browser's own modal dialog shuts it off. The last one shown is on top.
  // One kept in the page while closed (hidden, see-through, or moved out of
  // the view, as a drawer is) shuts nothing off.
  function ariaModal(doc) {
    var marked;
    try { marked = doc.querySelectorAll('[aria-modal="true"]'); } catch (e) { return null; }
    var view = doc.defaultView;
    for (var i = marked.length - 1; i >= 0; i--) {
      var d = marked[i];
      var role = d.getAttribute('role');
      if (role !== 'dialog' && role !== 'alertdialog') continue;
      var r = d.getBoundingClientRect();
      if (!(r.width > 0 && r.height > 0)) continue;
      if (view && !(r.right > 0 && r.bottom > 0 && r.left < view.innerWidth && r.top < view.innerHeight)) continue;
      if (typeof d.checkVisibility === 'function' &&
          !d.checkVisibility({visibilityProperty: true, opacityProperty: true})) continue;
      return d;
    }
    return null;
  }
