(function () {
  // A combobox after a fill: what it shows as chosen (mode "chosen": what a
  // select drawn around it shows, else, once its list is closed, its own
  // text, as a box that writes the choice into itself shows it; '' for
  // none), or the option of the list
  // it controls whose text is the value (mode "option", ignoring case and
  // the space around): {x, y, active, text}, its middle in the top window's
  // coordinates, scrolled into the list's view, and whether it is the one
  // the box names active (Enter chooses it). Where no drawn option is the
  // value: {options: the texts of the ones drawn (at most 20), drawn:
  // whether a select is drawn around the box, which holds only a choice}.
  // null where the letter names no element.
  var el = window.__zqFind ? window.__zqFind(__LETTER__) : null;
  if (!el) return null;
  var mode = __MODE__;
  var value = __VALUE__;
__SHOWN_TEXT__
__FRAME_OFFSET__
  if (mode === 'chosen') {
    var beside = chosenBeside(el);
    if (beside !== '' || el.getAttribute('aria-expanded') === 'true') return beside;
    return readable('value' in el ? String(el.value || '') : '');
  }
  var root = typeof el.getRootNode === 'function' ? el.getRootNode() : el.ownerDocument;
  function byId(id) {
    if (root && typeof root.getElementById === 'function') return root.getElementById(id);
    return el.ownerDocument.getElementById(id);
  }
  // The lists the box controls or owns, else the one its active option is
  // in, else, while it says it is open, the lists drawn in its document (a
  // list put at the end of the page, named by nothing).
  var lists = [];
  ['aria-controls', 'aria-owns'].forEach(function (name) {
    var ids = (el.getAttribute(name) || '').trim();
    if (ids === '') return;
    ids = ids.split(/\s+/);
    for (var i = 0; i < ids.length && i < 10; i++) {
      var n = byId(ids[i]);
      if (n) lists.push(n);
    }
  });
  var activeId = (el.getAttribute('aria-activedescendant') || '').trim();
  var active = activeId !== '' ? byId(activeId) : null;
  if (lists.length === 0 && active) lists.push(active.closest('[role=listbox]') || active.parentElement);
  if (lists.length === 0 && el.getAttribute('aria-expanded') === 'true') {
    var open = el.ownerDocument.querySelectorAll('[role=listbox]');
    for (var k = 0; k < open.length && k < 5; k++) lists.push(open[k]);
  }
  var shown = [];
  var match = null;
  var want = readable(value).toLowerCase();
  for (var l = 0; l < lists.length && !match; l++) {
    var list = lists[l];
    if (!list) continue;
    var options = list.getAttribute('role') === 'option' ? [list] : list.querySelectorAll('[role=option]');
    for (var o = 0; o < options.length && o < 500; o++) {
      var option = options[o];
      var box = option.getBoundingClientRect();
      if (!(box.width > 0 && box.height > 0)) continue;
      var text = readable(option.innerText || option.textContent || '');
      if (shown.length < 20) shown.push(text);
      if (text.toLowerCase() !== want || option.getAttribute('aria-disabled') === 'true') continue;
      match = option;
      break;
    }
  }
  if (!match) return {options: shown, drawn: chosenBeside(el, true)};
  if (typeof match.scrollIntoView === 'function') match.scrollIntoView({block: 'nearest'});
  var r = match.getBoundingClientRect();
  var t = toTop(match.ownerDocument.defaultView) || {x: 0, y: 0, s: 1};
  return {x: t.x + t.s * (r.left + r.width / 2), y: t.y + t.s * (r.top + r.height / 2),
    active: match === active, text: readable(match.innerText || match.textContent || '')};
})()
