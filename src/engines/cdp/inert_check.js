  // Whether `el` lies under an element the page made inert (the page behind
  // its own modal), through shadow hosts and the frames that hold it: such an
  // element takes no input from a user.
  function isInert(el) {
    for (var n = el; n; ) {
      if (n.nodeType === 1 && n.hasAttribute('inert')) return true;
      if (n.parentNode) n = n.parentNode;
      else if (n.host) n = n.host;
      else {
        try { n = n.nodeType === 9 && n.defaultView ? n.defaultView.frameElement : null; } catch (e) { n = null; }
      }
    }
    return false;
  }
