// Whether the element with the focus, followed into open shadow roots and
// same-origin frames, is a password field.
(function () {
__DEEP_FOCUS__
  var e = focused();
  return !!e && e.localName === 'input' && String(e.type).toLowerCase() === 'password';
})()
