(function () {
  // What a Tab typed in the middle of a text moved the focus to, when that
  // is a control that takes no text and that the keys after it would press
  // (a space or Enter on a button, a link or a box): its tag and the text it
  // shows. Null where the text can go on (a field, an editable region, a
  // select that a letter chooses from, or nothing in particular).
__DEEP_FOCUS__
  var f = focused();
  if (!f || !f.tagName) return null;
  var tag = f.localName;
  var role = f.getAttribute('role');
  var pressed = tag === 'button' || tag === 'summary' || (tag === 'a' && f.hasAttribute('href')) ||
    (tag === 'input' && /^(button|submit|reset|image|checkbox|radio|file)$/.test(f.type)) ||
    /^(button|link|checkbox|radio|switch|menuitem|tab)$/.test(role || '');
  if (!pressed || f.isContentEditable) return null;
  var text = (typeof f.innerText === 'string' ? f.innerText : f.value || '').trim();
  return {tag: tag + (role ? ' role=' + role : ''), text: text.slice(0, 40)};
})()
