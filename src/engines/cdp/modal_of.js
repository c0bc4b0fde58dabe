  // The modal dialog a document has open, or null: the browser shuts off the
  // rest of the document (and the frames in it) while it is open, so nothing
  // outside it is listed. Its dialogs are found by their tag, which the
  // document keeps a list of.
  function modalOf(doc) {
    var dialogs = doc.getElementsByTagName('dialog');
    for (var i = 0; i < dialogs.length; i++) {
      var d = dialogs[i];
      try { if (d.open && d.matches(':modal')) return d; } catch (e) {}
    }
    return shadowModal(doc) || ariaModal(doc);
  }
  // Whether an element is inside `modal`, through the shadow hosts above it.
  function within(el, modal) {
    for (var n = el; n; n = n.parentNode || n.host) if (n === modal) return true;
    return false;
  }
