(function () {
  // Whether the keys after an Enter typed in the middle of a text have
  // somewhere to go: a field that takes text holds the focus (the one typed
  // into, or one the page moved the focus on to), or the element typed into
  // still does. False where the page took the focus out as it handled the
  // Enter (a chat box that blurs itself after sending, draws a new box that
  // the focus is not given to, or is disabled while the message goes out):
  // the keys would land on the page's body, or on a field that takes none.
__DEEP_FOCUS__
  var f = focused();
  if (!f || !f.tagName || f === f.ownerDocument.body || f === f.ownerDocument.documentElement)
    return false;
  if (f.matches(':disabled') || f.readOnly === true) return false;
  var role = f.getAttribute('role') || '';
  if (f.isContentEditable || /^(textbox|searchbox|combobox|spinbutton)$/.test(role) ||
      f.localName === 'textarea') return true;
  if (f.localName === 'input')
    return !/^(button|submit|reset|image|checkbox|radio|file|range|color|hidden)$/.test(f.type);
  var typed = window.__zqFind(__LETTER__);
  return !!typed && (typed === f || typed.contains(f));
})()
