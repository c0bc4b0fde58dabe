// The snapshot extraction as it stood before its walk was made faster, kept
// unchanged apart from this note, the rules of what counts as visible
// since then (skipped content, inert subtrees, the page behind an open modal
// dialog), the checked state a box's label shows, the value a drawn range
// tells, the name by label, alt or title an element showing no text is
// listed with, the value a box does not show, the clickable rows of a list
// that has a letter and the container listed through the one control it
// holds (read through shadow roots and slots), the elements moved by the
// pointer, the parts of a column header that sort it and the controls
// kept in a visually hidden wrapper, so that cdp_extract_test.cpp can hold
// the current one (src/engines/cdp/extract.js) to the same output, byte for
// byte, and to the same letters left on the page. What the walk does not
// decide (the clipped-away rule, the modal dialog, an element's shown text,
// what a column header draws) is the current one's own text, filled in by
// the test.
/*ZQ_EXTRACT_V3*/
// A function, not a call: the engine compiles it once per document and keeps
// it in the page, so that each extraction after the first only calls it.
(function () {
  var MAX = 26;
  var ROLES = ['button', 'link', 'checkbox', 'radio', 'menuitem', 'menuitemcheckbox', 'menuitemradio',
    'option', 'combobox', 'slider', 'switch', 'tab', 'textbox', 'searchbox', 'spinbutton', 'listbox',
    'treeitem', 'gridcell', 'row', 'menubar', 'tablist', 'tabpanel', 'dialog', 'alertdialog', 'tooltip'];
  var TAGS = ['a', 'button', 'input', 'select', 'textarea', 'summary', 'label'];
  var CONTAINERS = ['listbox', 'gridcell', 'row', 'menubar', 'tablist', 'tabpanel', 'dialog',
    'alertdialog', 'tooltip'];
  var frames = [];
  var grand = 0;
  var truncated = false;
  var next = 97;

  // The page is compared against this run from now on: the change observer
  // counts every later mutation, except writes of the letters below.
  window.__zqSeenGen = window.__zqGen;
  window.__zqDirty = false;

  // A string the strict JSON reader accepts: lone surrogates (from the page or
  // from a cut) become U+FFFD.
  function wellFormed(s) {
    s = String(s);
    if (typeof s.toWellFormed === 'function') return s.toWellFormed();
    return s.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/g,
      function (m, before) { return (before || '') + '\uFFFD'; });
  }
  function textOrNull(v) { return v === null || v === undefined ? null : wellFormed(v); }
  function valueOrNull(v) {
    if (v === undefined) return null;
    return typeof v === 'string' ? wellFormed(v) : v;
  }
  // At most 200 UTF-16 units, never ending inside a surrogate pair.
  function cut(s) {
    if (s.length <= 200) return s;
    var c = s.charCodeAt(199);
    return s.slice(0, c >= 0xD800 && c <= 0xDBFF ? 199 : 200);
  }

  // Lookup tables instead of list searches: the tests below run for every
  // element of the page.
  function setOf(list) {
    var set = Object.create(null);
    for (var i = 0; i < list.length; i++) set[list[i]] = true;
    return set;
  }
  var TAG_SET = setOf(TAGS);
  var ROLE_SET = setOf(ROLES);
  var lowerTags = Object.create(null);
  // Every element counted so far.
  var held = new Set();
  // The sorting parts of the column headers met so far.
  var sorting = new Set();

  // A row the page drew as clickable (pointer cursor, tab index below 0 it
  // wrote) inside a counted container that does not show that cursor itself.
  function drawnItem(el, view) {
    if (!(el.tabIndex < 0) || !el.hasAttribute('tabindex')) return false;
    if (view.getComputedStyle(el).cursor !== 'pointer') return false;
    for (var up = el.parentElement; up !== null; up = up.parentElement) {
      if (held.has(up)) return view.getComputedStyle(up).cursor !== 'pointer';
    }
    return false;
  }

  // An element moved by the pointer: draggable="true", or marked so by a
  // drag library (a class naming drag, resize or sortable, an inline
  // touch-action) and showing a move, grab or resize cursor that is not
  // only that of a counted item around it.
  function dragged(el, view) {
    var native = el.getAttribute('draggable');
    if (native !== null && native.toLowerCase() === 'true') return true;
    var style = el.getAttribute('style') || '';
    if (style.indexOf('touch-action') < 0 && !/drag|resiz|sortable/i.test(el.getAttribute('class') || ''))
      return false;
    var cursor = view.getComputedStyle(el).cursor;
    var last = cursor.split(',').pop().trim();
    if (last !== 'move' && last !== 'grab' && last !== 'grabbing' && !/^[a-z]+-resize$/.test(last))
      return false;
    for (var up = el.parentElement; up !== null; up = up.parentElement) {
      if (held.has(up)) return view.getComputedStyle(up).cursor !== cursor;
    }
    return true;
  }

  // `attributed` is el.hasAttributes(): an element without attributes can
  // only be interactive by its tag or its default tab index.
  function interactive(el, attributed, view) {
    var name = el.tagName || '';
    var tag = lowerTags[name];
    if (tag === undefined) tag = lowerTags[name] = name.toLowerCase();
    // A read-only field out of the tab order and hidden from assistive
    // technology (a code editor's decoy) is no user's.
    if (TAG_SET[tag] === true)
      return !(el.readOnly === true && el.tabIndex < 0 && el.getAttribute('aria-hidden') === 'true');
    if (tag === 'iframe') return false;
    if (sorting.has(el)) return true;
    if (attributed) {
      var role = el.getAttribute('role');
      if (role && ROLE_SET[role.toLowerCase()] === true) return true;
      if (el.getAttribute('contenteditable') === 'true') return true;
    }
    var tabIndex = el.tabIndex;
    if (typeof tabIndex === 'number' && tabIndex >= 0) return true;
    return attributed && (el.hasAttribute('onclick') || el.hasAttribute('onmousedown') ||
      el.hasAttribute('onkeydown') || drawnItem(el, view) || dragged(el, view));
  }

  // An element interactive by a container's role alone whose shown text all
  // lies in the one visible interactive element it draws, and reads the
  // same: that element stands for it. What it draws is found through shadow
  // roots and slots, past elements that are not interactive, up to 64 of
  // them, with no text on the way.
  function spokenFor(el, view, lettering) {
    var role = el.getAttribute('role');
    if (!role || CONTAINERS.indexOf(role.toLowerCase()) < 0 ||
        TAGS.indexOf(el.tagName.toLowerCase()) >= 0 || el.tabIndex >= 0 ||
        el.getAttribute('contenteditable') === 'true' || el.hasAttribute('onclick') ||
        el.hasAttribute('onmousedown') || el.hasAttribute('onkeydown')) return false;
    var found = [];
    var looked = 0;
    function look(at) {
      var kids = drawnChildren(at);
      for (var i = 0; i < kids.length; i++) {
        var k = kids[i];
        if (k.nodeType === 3 && k.data.trim() !== '') return false;
        if (k.nodeType !== 1 || ['STYLE', 'SCRIPT', 'TEMPLATE', 'NOSCRIPT'].indexOf(k.tagName) >= 0)
          continue;
        looked++;
        if (looked > 64 || k.tagName === 'IFRAME') return false;
        if (interactive(k, k.hasAttributes(), view)) {
          if (visibleBox(k, view) !== null) found.push(k);
          if (found.length > 1) return false;
        } else if (!look(k)) {
          return false;
        }
      }
      return true;
    }
    if (!look(el) || found.length !== 1) return false;
    if (lettering && (collapsedInto(found[0]) !== null || hiddenAround(found[0]))) return false;
    return textOf(found[0]) === textOf(el);
  }

  // The box of a visible element, else null. An element without a box of its
  // own (no layout object: display none or contents, or inside such a
  // subtree) has an empty bounding rectangle, so the size test alone settles
  // it before any style is computed; only elements with a box are asked for
  // their visibility and pointer-events.
__CLIPPED_AWAY__
  function visibleBox(el, view) {
    var r = seenBox(el);
    if (!(r.width > 0 && r.height > 0)) return null;
    if (typeof el.checkVisibility === 'function' && !el.checkVisibility()) return null;
    var st = view.getComputedStyle(el);
    if (st.visibility === 'hidden' || st.interactivity === 'inert' || st.display === 'none') return null;
    if (st.pointerEvents === 'none') {
      var up = el.assignedSlot || el.parentElement || (el.parentNode && el.parentNode.host) || null;
      var off = el.disabled === true || el.getAttribute('aria-disabled') === 'true';
      var partOff = up !== null && up.disabled !== true && up.getAttribute('aria-disabled') !== 'true' &&
        view.getComputedStyle(up).pointerEvents === 'none';
      if (!off || partOff) return null;
    }
    if (clippedAway(r, st)) return null;
    return r;
  }

__HEADER_PARTS__
__SHOWN_TEXT__
  function textOf(el) {
    var t = shownText(el);
    if (!t) t = el.innerText;
    var role = (el.getAttribute('role') || '').trim().split(/\s+/)[0].toLowerCase();
    var box = ['checkbox', 'radio', 'switch'].indexOf(role) >= 0 ||
      (el.localName === 'input' && (el.type === 'checkbox' || el.type === 'radio'));
    if (!t && !box && 'value' in el && el.value !== undefined && el.value !== null &&
        el.localName !== 'li')
      t = String(el.value);
    if (!t) t = el.textContent || '';
    t = String(t).trim();
    if (!t.replace(/[\s\u200b-\u200d\u2060\ufeff]/g, '')) t = fieldLabel(el, role) || givenName(el) || t;
    return wellFormed(cut(t));
  }
  // What names a field (or a widget with a field's role) and no
  // aria-label: the other elements its aria-labelledby lists, else its
  // labels, else a label around it that is no other field's.
  function fieldLabel(el, role) {
    var label = el.getAttribute('aria-label');
    if (label !== null && label.trim() !== '') return '';
    var tag = el.localName;
    var field = tag === 'textarea' || tag === 'select' ||
      (tag === 'input' && ['image', 'button', 'submit', 'reset', 'hidden'].indexOf(el.type) < 0) ||
      ['combobox', 'textbox', 'searchbox', 'spinbutton', 'listbox', 'slider', 'checkbox', 'radio',
        'switch'].indexOf(role) >= 0;
    if (!field) return '';
    function said(n) { return shownText(n) || n.innerText || n.textContent || ''; }
    function tidy(texts) {
      return texts.join(' ').replace(/[\u200b-\u200d\u2060\ufeff]/g, '').replace(/\s+/g, ' ').trim();
    }
    var texts = [];
    (el.getAttribute('aria-labelledby') || '').split(/\s+/).forEach(function (id) {
      var by = id ? el.getRootNode().getElementById(id) : null;
      if (by && by !== el) texts.push(said(by));
    });
    if (tidy(texts)) return tidy(texts);
    var labels = el.labels ? Array.prototype.slice.call(el.labels) : [];
    var around = el.labels ? null : el.closest('label');
    if (around && !around.control) labels.push(around);
    return tidy(labels.map(said));
  }
  // What an element that shows no text is called by a reader: an image's
  // alt, the alts of the drawn images it holds (at most 20, until 200
  // units), else its title; nothing for one with an aria-label or a field.
  function givenName(el) {
    var label = el.getAttribute('aria-label');
    if (label !== null && label.trim() !== '') return '';
    var tag = el.localName;
    var typed = tag === 'textarea' || tag === 'select' || el.isContentEditable === true ||
      (tag === 'input' && ['image', 'button', 'submit', 'reset'].indexOf(el.type) < 0);
    if (typed) return '';
    var alts = [];
    if (tag === 'img' || tag === 'area' || (tag === 'input' && el.type === 'image')) {
      alts.push(el.getAttribute('alt') || '');
    } else if (tag !== 'input') {
      var images = el.querySelectorAll('img');
      for (var i = 0; i < images.length && i < 20 && alts.join(' ').length < 200; i++) {
        var alt = (images[i].getAttribute('alt') || '').trim();
        if (alt && images[i].getClientRects().length > 0) alts.push(alt);
      }
    }
    var name = alts.join(' ').trim();
    return name || (el.getAttribute('title') || '').trim();
  }

  function ariaChecked(el) {
    switch (el.getAttribute('aria-checked')) {
      case 'true': case 'mixed': return true;
      case 'false': return false;
      default: return null;
    }
  }
  function entry(el, letter, r, ox, oy, sc) {
    return {
      id: letter,
      tag: wellFormed(el.tagName.toLowerCase()),
      role: textOrNull(el.getAttribute('role')),
      text: textOf(el),
      href: textOrNull(el.getAttribute('href')),
      rect: {x: ox + sc * r.left, y: oy + sc * r.top, width: sc * r.width, height: sc * r.height},
      value: 'value' in el ? valueOrNull(el.value) : rangeValue(el),
      input_type: textOrNull(el.getAttribute('type')),
      checked: 'checked' in el && typeof el.checked === 'boolean' ? el.checked :
        el.tagName === 'LABEL' && el.control && el.control.tagName === 'INPUT' &&
        (el.control.type === 'checkbox' || el.control.type === 'radio') ? el.control.checked :
        ariaChecked(el),
      disabled: el.disabled === true || el.getAttribute('aria-disabled') === 'true' ||
        (typeof el.matches === 'function' && el.matches(':disabled')),
      placeholder: textOrNull(el.getAttribute('placeholder')),
      name: textOrNull(el.getAttribute('name')),
      aria_label: textOrNull(el.getAttribute('aria-label')),
      selectable_options: options(el),
      selected_option: selected(el),
      visible: true
    };
  }

  // The values a select offers (what select_option takes) and the one chosen.
  function isSelect(el) { return el.tagName === 'SELECT' && el.options; }
  var RANGE_ROLES = setOf(['slider', 'spinbutton', 'scrollbar', 'progressbar', 'meter']);
  function rangeValue(el) {
    var role = el.getAttribute('role');
    if (!role || RANGE_ROLES[role.toLowerCase()] !== true) return null;
    var shown = el.getAttribute('aria-valuetext');
    return textOrNull(shown !== null ? shown : el.getAttribute('aria-valuenow'));
  }
  function options(el) {
    if (!isSelect(el) || el.options.length === 0) return null;
    var out = [];
    for (var i = 0; i < el.options.length; i++) out.push(wellFormed(el.options[i].value));
    return out;
  }
  function selected(el) {
    return isSelect(el) && el.selectedIndex >= 0 ? wellFormed(el.options[el.selectedIndex].value) : null;
  }

__MODAL_OF__
__SHADOW_MODAL__
__FRAME_OFFSET__

  function walk(root, ox, oy, sc, modal, shut) {
    // Every element a root holds has the root's document as its own.
    var owner = root.nodeType === 9 ? root : root.ownerDocument;
    var view = (owner && owner.defaultView) || window;
    var list = [];
    var count = 0;
    var all = root.querySelectorAll('*');
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      var letter = null;
      if (el.tagName === 'IFRAME') {
        var frame = {url: textOrNull(el.src) || '', name: textOrNull(el.name) || '', cross_origin: false,
          elements: [], meta: null};
        var doc = null;
        try { doc = el.contentDocument; } catch (e) { doc = null; }
        if (doc) {
          var o = frameOffset(el);
          var inner = walk(doc, ox + sc * o.x, oy + sc * o.y, sc * o.s, modalOf(doc),
            shut || (modal !== null && !within(el, modal)));
          frame.elements = inner.elements;
          frame.meta = {total: inner.count, truncated: truncated, viewport_h: 0, scroll_h: 0, scroll_y: 0};
        } else {
          frame.cross_origin = true;
        }
        frames.push(frame);
        clearLetter(el);
        continue;
      }
      if (el.localName === 'th' || (TAG_SET[el.localName] !== true && el.hasAttribute('role'))) {
        headerParts(el, view, function (c) { return interactive(c, c.hasAttributes(), view); }, sorting);
      }
      if (el.shadowRoot) {
        var sub = walk(el.shadowRoot, ox, oy, sc, modal, shut);
        for (var j = 0; j < sub.elements.length; j++) list.push(sub.elements[j]);
        count += sub.count;
        if (sub.count > 0 && count > MAX) truncated = true;
      }
      var attributed = el.hasAttributes();
      var box = interactive(el, attributed, view) ? visibleBox(el, view) : null;
      if (box !== null && (shut || (modal !== null && !within(el, modal)))) box = null;
      var lettering = count < MAX && grand < MAX;
      if (box !== null && lettering && (collapsedInto(el) !== null || hiddenAround(el))) box = null;
      if (box !== null && spokenFor(el, view, lettering)) box = null;
      if (box !== null) {
        count++;
        grand++;
        held.add(el);
        if (count > MAX || grand > MAX) {
          truncated = true;
        } else {
          letter = String.fromCharCode(next++);
          if (el.getAttribute('data-zq') !== letter) writes.push([el, letter]);
          list.push(entry(el, letter, box, ox, oy, sc));
        }
      }
      // A letter left by an earlier run would lead a later action to this
      // element although the current snapshot lists another one under it.
      if (letter === null && attributed) clearLetter(el);
    }
    return {elements: list, count: count};
  }

  // Attribute writes wait until every element has been measured: a write in
  // the middle of the walk would invalidate style and make the next read
  // recompute it for the whole document.
  function clearLetter(el) {
    if (el.hasAttribute('data-zq')) writes.push([el, null]);
  }

  var writes = [];
  var top = walk(document, 0, 0, 1, modalOf(document), false);
  for (var w = 0; w < writes.length; w++) {
    if (writes[w][1] === null) writes[w][0].removeAttribute('data-zq');
    else writes[w][0].setAttribute('data-zq', writes[w][1]);
  }
  var rootEl = document.documentElement || document.body;
  var sy = window.scrollY || 0;
  return JSON.stringify({
    elements: top.elements,
    meta: {
      total: grand,
      truncated: truncated,
      viewport_h: window.innerHeight || (rootEl ? rootEl.clientHeight : 0) || 0,
      scroll_h: (rootEl ? rootEl.scrollHeight : 0) || 0,
      scroll_y: sy > 0 ? Math.floor(sy) : 0
    },
    frames: frames
  });
})
