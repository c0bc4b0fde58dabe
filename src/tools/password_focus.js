// Whether the element with the focus, followed into open shadow roots and
// same-origin frames, is a password field.
(function () {
  var e = document.activeElement;
  for (var depth = 0; e && depth < 64; depth++) {
    var inner = null;
    if (e.shadowRoot && e.shadowRoot.activeElement) inner = e.shadowRoot.activeElement;
    else if (e.localName === 'iframe' || e.localName === 'frame') {
      try { inner = e.contentDocument && e.contentDocument.activeElement; } catch (x) { inner = null; }
    }
    if (!inner || inner === e) break;
    e = inner;
  }
  return !!e && e.localName === 'input' && String(e.type).toLowerCase() === 'password';
})()
