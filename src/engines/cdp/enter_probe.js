(function () {
  // An Enter in a form sends it (a field's implicit submission, a submit
  // button's press, a page's own handler): whether the element with the
  // focus belongs to a form the browser checks.
__DEEP_FOCUS__
__INVALID_NOTE__
  var el = focused();
  var form = el ? el.form : null;
  if (!form || typeof form.noValidate !== 'boolean' || form.noValidate) return false;
  noteInvalid(el.ownerDocument);
  return true;
})()
