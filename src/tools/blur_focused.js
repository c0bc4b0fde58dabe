// Takes the focus from the element holding it, followed into open shadow
// roots and same-origin frames, as a user's press elsewhere would. In a page
// whose window does not hold the browser's focus (nothing pressed in it yet)
// the browser lets it go without a word: the field hears no blur, and checks
// that run on blur (an email field's hint, a number brought into its range, a
// typed date taken in) never run. It is told, as the press would tell it.
// Answers whether an element lost the focus.
(function () {
__NATIVE_CLASSES__
__DEEP_FOCUS__
  var e = focused();
  if (!e || typeof e.blur !== 'function') return false;
  var doc = e.ownerDocument;
  if (e === doc.body || e === doc.documentElement) return false;
  var heard = false;
  function hear() { heard = true; }
  e.addEventListener('blur', hear, true);
  try {
    e.blur();
  } finally {
    e.removeEventListener('blur', hear, true);
  }
  var root = e.getRootNode();
  // A page that keeps the focus (a field that takes it straight back) lost
  // nothing to tell of.
  if (root.activeElement === e) return false;
  if (heard || (typeof doc.hasFocus === 'function' && doc.hasFocus())) return true;
  var Focus = nativeClasses(doc.defaultView || window).FocusEvent;
  e.dispatchEvent(new Focus('blur', {composed: true, relatedTarget: null}));
  e.dispatchEvent(new Focus('focusout', {bubbles: true, composed: true, relatedTarget: null}));
  return true;
})()
