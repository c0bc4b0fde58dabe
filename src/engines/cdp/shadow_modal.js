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
