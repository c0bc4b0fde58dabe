(function () {
  // Whether the keys after an Enter typed in the middle of a text have
  // somewhere to go: a field that takes text holds the focus (the one typed
  // into, or one the page moved the focus on to), or the element typed into
  // still does. False where the page took the focus out as it handled the
  // Enter (a chat box that blurs itself after sending, draws a new box that
  // the focus is not given to, or is disabled while the message goes out):
  // the keys would land on the page's body, or on a field that takes none.
__DEEP_FOCUS__
  // Whether `outer` holds `n`, climbing out of open shadow roots and
  // same-origin frames: an editor drawn as a frame's editable body (TinyMCE)
  // keeps the focus there, and the top document names only its frame.
  function holds(outer, n) {
    while (n) {
      if (n === outer) return true;
      if (n.parentNode) n = n.parentNode;
      else if (n.host) n = n.host;
      else n = n.defaultView ? n.defaultView.frameElement : null;
    }
    return false;
  }
  var f = focused();
  if (!f || !f.tagName) return false;
  var typed = window.__zqFind(__LETTER__);
  // A document's body takes the keys only where it is the editor typed into
  // (a frame's editable body): elsewhere it is where a blurred field's keys go.
  if (f === f.ownerDocument.body || f === f.ownerDocument.documentElement)
    return f.isContentEditable && !!typed && holds(typed, f);
  if (f.matches(':disabled') || f.readOnly === true) return false;
  var role = f.getAttribute('role') || '';
  if (f.isContentEditable || /^(textbox|searchbox|combobox|spinbutton)$/.test(role) ||
      f.localName === 'textarea') return true;
  if (f.localName === 'input')
    return !/^(button|submit|reset|image|checkbox|radio|file|range|color|hidden)$/.test(f.type);
  return !!typed && holds(typed, f);
})()
