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
  // whether a select is drawn around the box, which holds only a choice,
  // pending: whether its list is open, or said to load, with no option
  // drawn yet (one fed from a server answers later)}. Mode "chip": whether
  // a chip or tag beside the box in its widget reads as the value. null
  // where the letter names no element.
  var el = window.__zqFind ? window.__zqFind(__LETTER__) : null;
  if (!el) return null;
  var mode = __MODE__;
  var value = __VALUE__;
__SHOWN_TEXT__
__FRAME_OFFSET__
  // A multi-select that shows each choice as a chip, and leaves its own text
  // and the text beside it empty (a chip drawing its words in a shadow root
  // of its own): read from the nearest few enclosing elements that hold no
  // other field, leaving out the list, its options and the labels.
  function chipBeside() {
    var want = readable(value).toLowerCase();
    var FIELDS = 'input:not([type=hidden]),select,textarea,[contenteditable=""],' +
      '[contenteditable=true],[role=combobox],[role=textbox],[role=searchbox]';
    var level = el.parentElement;
    for (var up = 0; level && up < 4; up++, level = level.parentElement) {
      var others = level.querySelectorAll(FIELDS);
      if (others.length > 1 || (others.length === 1 && others[0] !== el)) return false;
      var all = level.querySelectorAll('*');
      for (var i = 0; i < all.length && i < 300; i++) {
        var n = all[i];
        if (n === el || n.contains(el) || n.getClientRects().length === 0) continue;
        if (n.closest('[role=listbox],[role=option],label,[aria-hidden=true]')) continue;
        if (readable(shownText(n) || n.innerText || '').toLowerCase() === want) return true;
      }
    }
    return false;
  }
  if (mode === 'chip') return chipBeside();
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
  if (!match) {
    var busy = el.getAttribute('aria-busy') === 'true';
    for (var b = 0; b < lists.length && !busy; b++) {
      busy = !!lists[b] && lists[b].getAttribute('aria-busy') === 'true';
    }
    // A web component says it waits for its items on itself.
    var host = root && root.host ? root.host : el.parentElement;
    if (host && host.hasAttribute('loading')) busy = true;
    // Open: said so, or a list it names is drawn. A free-text box whose
    // list is kept hidden while it has nothing to offer is looked at once.
    var opened = el.getAttribute('aria-expanded') === 'true';
    for (var v = 0; v < lists.length && !opened; v++) {
      opened = !!lists[v] && lists[v].getClientRects().length > 0;
    }
    return {options: shown, drawn: chosenBeside(el, true),
      pending: busy || (opened && shown.length === 0)};
  }
  if (typeof match.scrollIntoView === 'function') match.scrollIntoView({block: 'nearest'});
  var r = match.getBoundingClientRect();
  var t = toTop(match.ownerDocument.defaultView) || {x: 0, y: 0, s: 1};
  return {x: t.x + t.s * (r.left + r.width / 2), y: t.y + t.s * (r.top + r.height / 2),
    active: match === active, text: readable(match.innerText || match.textContent || '')};
})()
