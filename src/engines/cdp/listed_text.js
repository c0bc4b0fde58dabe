(function () {
  // What tells the element holding a letter from another now, read as the
  // snapshot reads it: [its text, its aria-label, its href, its row]; null
  // for a letter no element holds. The text or the aria-label is false where
  // it follows the element's own state rather than telling it from another
  // (see own state below). The row is [what it showed, what it shows] where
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
  // Inputs that take no typing: their label names them (a row's "Select Bob").
  var NOT_TYPED = {checkbox: 1, radio: 1, button: 1, submit: 1, reset: 1, image: 1, file: 1,
    color: 1, hidden: 1, range: 1};
  var RANGE_ROLES = {slider: 1, spinbutton: 1, progressbar: 1, meter: 1, scrollbar: 1};
  var label = attribute('aria-label');
  // An SVG link may keep its target in the older xlink:href, as the snapshot reads it.
  var href = el.hasAttribute && !el.hasAttribute('href') && el.getAttributeNS ?
    el.getAttributeNS('http://www.w3.org/1999/xlink', 'href') : attribute('href');
  if (href !== null && href !== undefined) href = well(String(href)); else href = null;
  // Own state: what the caller's own typing, dragging or arrow keys change.
  // A field's text is what is typed into it, and a text field's label may
  // tell where its caret is (a code editor's "Cursor at row 2"). A range
  // control shows and may name its value (a slider handle reading "240.00"
  // once dragged, a counter labelled "3 guests").
  var role = (attribute('role') || '').trim().split(/\s+/)[0].toLowerCase();
  var kind = tag === 'input' ? String(el.type || '').toLowerCase() : '';
  // A code editor's EditContext element keeps the document's text as a
  // field does.
  var typed = el.isContentEditable === true || !!el.editContext || tag === 'textarea' ||
    role === 'textbox' || role === 'searchbox' || (tag === 'input' && !NOT_TYPED[kind]);
  var ranged = RANGE_ROLES[role] === 1 || tag === 'progress' || tag === 'meter' ||
    kind === 'range' || attribute('aria-valuenow') !== null || attribute('aria-valuetext') !== null;
  if (typed || ranged) return [false, false, href, row];
  // A select, native or drawn (a combobox showing its choice), shows what was
  // chosen in it: listed by its label while empty, by "Ten" once chosen.
  // So does a select's value button (role button, opening a list box).
  var chooser = (role === 'button' || (role === '' && tag === 'button')) &&
    (attribute('aria-haspopup') || '').trim().toLowerCase() === 'listbox';
  if (tag === 'input' || tag === 'select' || role === 'combobox' || chooser) return [false, label, href, row];
__SHOWN_TEXT__
  return [well(listedText(el)), label, href, row];
})()
