  // Whether `el` takes no input from a user, and why: 'inert' under an
  // element the page made inert, 'modal' outside the modal dialog the page
  // has open (the browser shuts off the rest of the page then, and every
  // frame in it); '' when it is free. Followed through shadow hosts and the
  // frames that hold it.
  function isInert(el) {
    var inModal = false;
    // The element, or the frame that holds it, in the document reached.
    var local = el;
    for (var n = el; n; ) {
      if (n.nodeType === 1) {
        if (n.hasAttribute('inert')) return 'inert';
        if (n.localName === 'dialog' && n.open) {
          try { if (n.matches(':modal')) inModal = true; } catch (e) {}
        }
      }
      if (n.parentNode) n = n.parentNode;
      else if (n.host) n = n.host;
      else {
        if (n.nodeType === 9 && !inModal) {
          var modal = null;
          try { modal = n.querySelector('dialog:modal') || shadowModal(n); } catch (e) { modal = null; }
          if (modal) return 'modal';
          var marked = ariaModal(n);
          if (marked) {
            var inside = false;
            for (var m = local; m && !inside; m = m.parentNode || m.host) inside = m === marked;
            if (!inside) return 'modal';
          }
        }
        inModal = false;
        try { n = n.nodeType === 9 && n.defaultView ? n.defaultView.frameElement : null; } catch (e) { n = null; }
        local = n;
      }
    }
    return '';
  }
