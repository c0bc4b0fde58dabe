(function () {
  // Whether the field that holds the focus is full (its maxlength reached,
  // nothing of it selected), where a key typed now would be lost: 'self'
  // for the element holding the letter, else the full field's tag name;
  // false where a key would go in.
__DEEP_FOCUS__
  var e = focused();
  if (!e || typeof e.value !== 'string' || !(e.maxLength > 0) || e.value.length < e.maxLength) return false;
  try {
    if (e.selectionStart !== e.selectionEnd) return false;
  } catch (x) {}
  return e === window.__zqFind(__LETTER__) ? 'self' : e.tagName.toLowerCase();
})()
