(function () {
  // What tells the element holding a letter from another now, read as the
  // snapshot reads it: [its text, its aria-label, its href]; null for a
  // letter no element holds. The text is null for an element whose text is
  // what is typed into it (a field, an editable region).
  var el = window.__zqFind ? window.__zqFind(__LETTER__) : null;
  if (!el) return null;
  function well(t) { return typeof t.toWellFormed === 'function' ? t.toWellFormed() : t; }
  function attribute(name) {
    var v = typeof el.getAttribute === 'function' ? el.getAttribute(name) : null;
    return v === null ? null : well(String(v));
  }
  var tag = el.localName;
  var label = attribute('aria-label');
  // An SVG link may keep its target in the older xlink:href, as the snapshot reads it.
  var href = el.hasAttribute && !el.hasAttribute('href') && el.getAttributeNS ?
    el.getAttributeNS('http://www.w3.org/1999/xlink', 'href') : attribute('href');
  if (href !== null && href !== undefined) href = well(String(href)); else href = null;
  if (el.isContentEditable === true || tag === 'input' || tag === 'textarea' || tag === 'select')
    return [null, label, href];
__SHOWN_TEXT__
  return [well(listedText(el)), label, href];
})()
