(function () {
  // What tells the element holding a letter from another now, read as the
  // snapshot reads it: [its text, its aria-label, its href, its row]; null
  // for a letter no element holds. The text is null for an element whose
  // text is what is typed into it (a field, an editable region, an editor's
  // EditContext element). The row is [what it showed, what it shows] where
  // the page moved the element's row and filled it with another item since
  // the snapshot, else null.
  var el = window.__zqFind ? window.__zqFind(__LETTER__) : null;
  if (!el) return null;
__ROW_CONTEXT__
  var row = null;
  try {
    var was = window.__zqRows ? window.__zqRows[__LETTER__] : null;
    var is = was ? rowContext(el) : null;
    if (was && is && was[0] !== is[0] && was[1] !== is[1]) row = [was[2], is[2]];
  } catch (e) {}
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
  if (el.isContentEditable === true || el.editContext || tag === 'input' || tag === 'textarea' ||
      tag === 'select')
    return [null, label, href, row];
__SHOWN_TEXT__
  return [well(listedText(el)), label, href, row];
})()
