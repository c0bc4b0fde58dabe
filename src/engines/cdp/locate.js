(function () {
  // Finds the element a css, xpath or text reference names in the live page
  // and makes it reachable by a letter, so that every element action and
  // probe finds it as it finds a snapshot's element: its own letter when that
  // letter already leads to it, else the spare letter, which leaves any
  // element that held it before.
  var kind = __KIND__;
  var value = __VALUE__;
  var spare = __SPARE__;

  // The first hit of `test` in a root's light tree, then in the open shadow
  // roots and same-origin frames below it, depth first in document order:
  // the order in which letters are looked for.
  function search(root, test) {
    var hit = test(root);
    if (hit) return hit;
    var all = root.querySelectorAll('*');
    for (var i = 0; i < all.length; i++) {
      var n = all[i];
      if (n.shadowRoot && (hit = search(n.shadowRoot, test))) return hit;
      if (n.localName === 'iframe') {
        var doc = null;
        try { doc = n.contentDocument; } catch (e) { doc = null; }
        if (doc && (hit = search(doc, test))) return hit;
      }
    }
    return null;
  }

  function byCss(root) { return root.querySelector(value); }

  // An expression that selects a text or an attribute names the element holding it.
  function byXpath(root) {
    if (root.nodeType !== 9) return null;
    var r = root.evaluate(value, root, null, 7 /* XPathResult.ORDERED_NODE_SNAPSHOT_TYPE */, null);
    for (var i = 0; i < r.snapshotLength; i++) {
      var n = r.snapshotItem(i);
      if (n.nodeType === 1) return n;
      if (n.nodeType === 2 && n.ownerElement) return n.ownerElement;
      if (n.nodeType === 3 && n.parentElement) return n.parentElement;
    }
    return null;
  }

  // Text as a reader compares it: without the marks that show nothing (a
  // soft hyphen, a zero-width space), and composed where the text sought has
  // letters beyond ASCII (an accent written as a mark of its own).
  var composes = /[^\x00-\x7f]/.test(String(value));
  function plain(s) {
    s = String(s || '');
    if (composes && typeof s.normalize === 'function') s = s.normalize('NFC');
    return s.replace(/[\u00ad\u200b\u2060\ufeff]/g, '');
  }
  function spaced(s) { return plain(s).replace(/\s+/g, ' ').trim(); }
  function squeezed(s) { return plain(s).replace(/\s+/g, '').toLowerCase(); }
  var wanted = spaced(value);
  var key = squeezed(value);

  // The shown text of an element holds at most the characters of its
  // content (case aside, where the page's style changes it): a subtree
  // whose content lacks the wanted text is passed over without measuring it.
  function mayHold(el) { return squeezed(el.textContent).indexOf(key) >= 0; }
  // An SVG drawing has no innerText: its words are the ones it draws.
  // Content skipped while it is off screen (a long page's sections styled
  // content-visibility: auto) reads empty until drawn: its words are read
  // from the tree, and a press scrolls it in.
  function shows(el) {
    if (el.getClientRects().length === 0) return false;
    var t = typeof el.innerText === 'string' ? el.innerText : drawnText(el);
    if (t === '' && contentSkipped(el)) t = skippedText(el, null);
    return spaced(t) === wanted;
  }
__DRAWN_TEXT__
__SKIPPED_TEXT__
  // A disabled control, by its property or as the page marks it.
  function switchedOff(n) {
    return !!n && (n.disabled === true || n.getAttribute('aria-disabled') === 'true');
  }
  // A subtree nothing of which shows, though its text has boxes: content the
  // browser skips, a control kept only for assistive technology (the select
  // under a styled one, whose options would be found before the page's own
  // list) and what lies in it, or one made see-through and out of the
  // pointer's way. A press there would reach the widget over it, or nothing.
  // Such a match is taken only where nothing that shows matches (a button's
  // label for screen readers, when the button shows an icon).
  function unseen(el) {
    if (typeof el.checkVisibility === 'function' && !el.checkVisibility()) return true;
    var r = el.getBoundingClientRect();
    var st = (el.ownerDocument.defaultView || window).getComputedStyle(el);
    // Nor does one that lets every press through: a list on its way out
    // (fading, pointer-events: none) while another with the same texts opens.
    // The words of a button that lets presses through to it are the button's,
    // and so are the words of any control they lie in (a select's placeholder).
    // A disabled control that a style library also switched off with
    // pointer-events none shows, greyed, and so do its words.
    if (st.pointerEvents === 'none' && !switchedOff(el)) {
      var own = ownControl(el);
      var view = el.ownerDocument.defaultView || window;
      if (!switchedOff(own) && (!own || view.getComputedStyle(own).pointerEvents === 'none') &&
          !heldControl(el)) return true;
    }
    // A box of no size that cuts off what it holds: a live region that
    // repeats an item's text for screen readers shows none of it.
    var cuts = function (o) { return o === 'hidden' || o === 'clip'; };
    if ((r.width < 1 || r.height < 1) && cuts(st.overflowX) && cuts(st.overflowY)) return true;
    return clippedAway(r, st);
  }
  var hidden = null;
  // Null where the text shows only through a hidden child (the box that
  // holds such a select): the search goes on past it.
  function innermost(el, seen) {
    var c = el.firstElementChild;
    while (c) {
      if (mayHold(c) && shows(c)) {
        if (seen && unseen(c)) {
          if (!hidden) hidden = innermost(c, false);
          return null;
        }
        el = c;
        c = el.firstElementChild;
      } else {
        c = c.nextElementSibling;
      }
    }
    return el;
  }
__SHADOW_MODAL__
__INERT_CHECK__
__INTERACTIVE_ROLES__
  // Whether a press on an element reaches a control the snapshot would
  // list: itself or one around it.
  function actionable(el) {
    for (var n = el; n; n = n.parentElement || (n.parentNode && n.parentNode.host) || null) {
      if (listedControl(n)) return true;
    }
    return false;
  }
  // A match no press acts on (a heading, a label's words outside it), taken
  // only where no match that shows is a control or inside one.
  var inactive = null;
  // A wrapper that only passes its children on (display: contents, as a
  // portal that holds an open dialog) has no box for the tests of unseen:
  // its children are judged on their own.
  function boxless(el) {
    if (el.getClientRects().length > 0) return false;
    return (el.ownerDocument.defaultView || window).getComputedStyle(el).display === 'contents';
  }
  function visit(el, seen) {
    if (!mayHold(el)) return null;
    if (seen && !boxless(el) && unseen(el)) {
      if (!hidden) hidden = visit(el, false);
      return null;
    }
    if (shows(el)) {
      var found = innermost(el, seen);
      // Nor is a match the page shut off taken where another matches: the
      // "Delete" of a row behind the open dialog that asks "Delete?".
      if (found && seen && isInert(found)) {
        if (!hidden) hidden = found;
        return null;
      }
      if (found && seen && !actionable(found)) {
        if (!inactive) inactive = found;
        return null;
      }
      return found;
    }
    for (var c = el.firstElementChild; c; c = c.nextElementSibling) {
      var hit = visit(c, seen);
      if (hit) return hit;
    }
    return null;
  }
  function byText(root) {
    if (wanted === '') return null;
    var start = root.nodeType === 9 ? root.documentElement : root.firstElementChild;
    for (var c = start; c; c = c.nextElementSibling) {
      var hit = visit(c, true);
      if (hit) return hit;
    }
    return null;
  }

  // Where no element shows the text, the element that shows none and is
  // named so (nameOf): a logo link by its image, an icon button by its
  // tooltip, an empty field by its label (a floating label that lets presses
  // through shows its words, but is no match). Only elements that carry
  // such an attribute or may have a label are read, and a named image
  // stands for the control holding it, as the snapshot lists that control.
  // The title of an element that shows text names nothing here: it is a
  // tooltip, not what a reader reads.
  var hiddenNamed = null;
  function named(el) {
    return el.getClientRects().length > 0 && blank(ownText(el)) && spaced(nameOf(el)) === wanted;
  }
  var NAMED = '[alt],[title],input,textarea,select,[aria-labelledby],[role=combobox],' +
    '[role=textbox],[role=searchbox],[role=spinbutton],[role=listbox],[role=slider],' +
    '[role=checkbox],[role=radio],[role=switch]';
  function byName(root) {
    if (wanted === '') return null;
    var all = root.querySelectorAll(NAMED);
    for (var i = 0; i < all.length; i++) {
      var own = ownControl(all[i]);
      var el = own && named(own) ? own : named(all[i]) ? all[i] : null;
      if (!el) continue;
      if (!unseen(el) && !isInert(el)) return el;
      if (!hiddenNamed) hiddenNamed = el;
    }
    return null;
  }

  var el;
  // A letter names the element the last snapshot gave it, wherever the page
  // has moved it since; in a document no snapshot has named, the caller
  // takes one first.
  if (kind === 'snapshot') {
    if (!window.__zqNamed) return {unnamed: true};
    el = window.__zqFind(value);
    if (!el) return {found: false, ungiven: window.__zqUngiven(value)};
  }
  try {
    if (!el) el = search(document, kind === 'css' ? byCss : kind === 'xpath' ? byXpath : byText);
    if (!el) el = inactive;
    if (!el && kind === 'text') el = search(document, byName);
    if (!el) el = hidden || hiddenNamed;
  } catch (e) {
    // A selector or expression the page cannot parse.
    return {invalid: String(e && e.message || e)};
  }
  if (!el) return {found: false};
  // The words of such a disabled control name it: a press on them would
  // only pass through to what holds it, while the control tells why nothing
  // happens.
  if (kind === 'text' && !switchedOff(el) && el.parentElement) {
    var holder = ownControl(el);
    if (switchedOff(holder) &&
        (el.ownerDocument.defaultView || window).getComputedStyle(el).pointerEvents === 'none') el = holder;
  }

  var letter = el.getAttribute('data-zq');
  // An element the page took its letter's mark off keeps that letter.
  var given = window.__zqGiven;
  if (letter === null && given) {
    for (var g in given) {
      var was = given[g];
      if (/^[a-z]$/.test(g) && (was && typeof was.deref === 'function' ? was.deref() : was) === el) {
        letter = g;
        break;
      }
    }
  }
  if (!(letter && /^[a-z]$/.test(letter) && window.__zqFind(letter) === el)) {
    // The element an earlier lookup gave the spare letter is let go first:
    // the lookup of the letter would give it back the mark taken off below.
    if (given) delete given[spare];
    for (var old = window.__zqFind(spare); old && old !== el; old = window.__zqFind(spare)) {
      old.removeAttribute('data-zq');
    }
    el.setAttribute('data-zq', spare);
    if (!window.__zqGiven) window.__zqGiven = Object.create(null);
    window.__zqGiven[spare] = typeof WeakRef === 'function' ? new WeakRef(el) : el;
    window.__zqNamed = true;
    letter = spare;
  }

  // Words inside an editor's editing host are typed into the host, where a
  // click on them puts the caret: an editor may draw its paragraph anew as it
  // takes the focus (or as the letter is put on it), and the letter with
  // it, so the host and the point are kept for typing now.
  window.__zqEditHost = null;
  if (el.isContentEditable === true && el.parentElement && el.parentElement.isContentEditable === true) {
    var host = el;
    while (host.parentElement && host.parentElement.isContentEditable === true) host = host.parentElement;
    var at = el.getBoundingClientRect();
    var from = host.getBoundingClientRect();
    window.__zqEditHost = {letter: letter, host: host,
      dx: at.left + at.width / 2 - from.left, dy: at.top + at.height / 2 - from.top};
  }

  // The element as the snapshot describes its elements, measured now.
  function wellFormed(s) {
    s = String(s);
    if (typeof s.toWellFormed === 'function') return s.toWellFormed();
    return s.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/g,
      function (m, before) { return (before || '') + '\uFFFD'; });
  }
  function attr(name, ns) {
    var v = ns ? el.getAttributeNS(ns, name) : el.getAttribute(name);
    return v === null ? null : wellFormed(v);
  }
  var view = (el.ownerDocument && el.ownerDocument.defaultView) || window;
  var r = seenBox(el);
__FRAME_OFFSET__
  // The rectangle in the top window's coordinates.
  var t = toTop(view) || {x: 0, y: 0, s: 1};
  var st = view.getComputedStyle(el);
  // Content the browser skips (a closed <details>) is measured, not shown;
  // a control shrunk to a pixel and clipped away is only there for
  // assistive technology. As the snapshot judges them.
__CLIPPED_AWAY__
__OWN_CONTROL__
  var visible = r.width > 0 && r.height > 0 && st.display !== 'none' &&
    st.visibility !== 'hidden' && (st.pointerEvents !== 'none' || el.disabled === true ||
      el.getAttribute('aria-disabled') === 'true') && st.interactivity !== 'inert' &&
    !(typeof el.checkVisibility === 'function' && !el.checkVisibility()) && !clippedAway(r, st) &&
    collapsedInto(el) === null;
__SHOWN_TEXT__
  // As the snapshot reads them.
__ARIA_CHECKED__
  var text = listedText(el);
  var select = el.localName === 'select' && el.options;
  var options = null;
  if (select && el.options.length > 0) {
    options = [];
    for (var i = 0; i < el.options.length; i++) options.push(wellFormed(el.options[i].value));
  }
  return {
    id: letter,
    element: {
      id: letter,
      tag: wellFormed(el.tagName.toLowerCase()),
      role: attr('role'),
      text: wellFormed(text),
      // An SVG link may keep its target in the older xlink:href.
      href: el.hasAttribute('href') ? attr('href') : attr('href', 'http://www.w3.org/1999/xlink'),
      rect: {x: t.x + t.s * r.left, y: t.y + t.s * r.top, width: t.s * r.width, height: t.s * r.height},
      value: 'value' in el && el.value !== undefined && el.value !== null
        ? (typeof el.value === 'string' ? wellFormed(el.value) : el.value) : null,
      input_type: attr('type'),
      checked: 'checked' in el && typeof el.checked === 'boolean' ? el.checked : ariaChecked(el),
      disabled: el.disabled === true || el.getAttribute('aria-disabled') === 'true' ||
        (typeof el.matches === 'function' && el.matches(':disabled')),
      placeholder: attr('placeholder'),
      name: attr('name'),
      aria_label: attr('aria-label'),
      selectable_options: options,
      selected_option: select && el.selectedIndex >= 0
        ? wellFormed(el.options[el.selectedIndex].value) : null,
      visible: visible
    }
  };
})()
