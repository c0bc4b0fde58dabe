  // Whether `el` takes no input from a user, and why: 'inert' under an
  // element the page made inert, 'modal' outside the modal dialog the page
  // has open on top (the browser shuts off the rest of the page then, the
  // dialogs below it and every frame in it too); '' when it is free.
  // Followed through shadow hosts and the frames that hold it. The shadow
  // roots the last snapshot walked are searched for a dialog the page marks
  // modal there.
  function isInert(el) {
    // The element, or the frame that holds it, in the document reached.
    var local = el;
    var roots = window.__zqShadows || null;
    for (var n = el; n; ) {
      if (n.nodeType === 1 && n.hasAttribute('inert')) return 'inert';
      if (n.parentNode) n = n.parentNode;
      else if (n.host) n = n.host;
      else {
        if (n.nodeType === 9) {
          var modal = topModal(n, roots);
          if (modal && !holds(modal, local)) return 'modal';
        }
        try { n = n.nodeType === 9 && n.defaultView ? n.defaultView.frameElement : null; } catch (e) { n = null; }
        local = n;
      }
    }
    return '';
  }
