  // The element holding the focus, followed into open shadow roots and
  // same-origin frames; null when nothing has it. The snapshot's cache check
  // and the extraction must find it alike, so both take this one text.
  function focused() {
    var a = document.activeElement;
    for (var depth = 0; a && depth < 32; depth++) {
      var inner = null;
      try {
        inner = a.shadowRoot ? a.shadowRoot.activeElement :
          a.contentDocument ? a.contentDocument.activeElement : null;
      } catch (e) { inner = null; }
      if (!inner) break;
      a = inner;
    }
    return a || null;
  }
