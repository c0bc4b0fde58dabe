/*ZQ_EXTRACT_V4*/
// An expression whose value is the extraction function: the engine evaluates
// it once per document and keeps the function in the page, so that each
// extraction after the first only calls it. The helpers below are made once,
// with it. Made anew at each call they would be other functions each time,
// and the code the page's compiler optimised for the last ones would be
// thrown away at every extraction.
(function () {
  var MAX = 26;
__INTERACTIVE_ROLES__

  // The state of one extraction, set up by each call and let go at its end.
  var frames = null;
  var grand = 0;
  var truncated = false;
  var next = 97;
  // The change observer is told of every shadow root and frame document the
  // walk enters, and the frames' documents are remembered: a frame that loads
  // another document changes nothing its parent's observer sees. Weakly, so
  // that a frame gone or a document left is not kept for the next check.
  var watch = null;
  var frameDocs = null;
  // The open shadow roots the walk entered, weakly: the animations running
  // in them are not the document's (a component's dialog fading out).
  var shadows = null;
  // Attribute writes wait until every element has been measured: a write in
  // the middle of the walk would invalidate style and make the next read
  // recompute it for the whole document.
  var writes = null;
  var given = null;
  // Every element counted as interactive and visible so far, with or without
  // a letter (past the cap): the containers an item inside may be one of.
  var held = null;
  // The parts of the column headers walked so far that sort their column
  // (see headerParts): a header comes before what it draws, in the walk of
  // its own root or of the shadow root of a host before the host's children.
  var sorting = null;
  // Each letter's element, weakly, for the lookup of a letter (a copy of an
  // element carries its letter too).
  var named = null;
  // [element (weakly), its state, ...] of each letter given.
  var states = null;
  // The row of each letter's element (rowContext), for the check that a
  // row the page reused for another item is not acted on as the one listed.
  var rows = null;
  // A modal dialog of the page found inside a shadow root during the walk.
  var lateModal = null;

  // The browser's own writer, kept by the change observer before the page's
  // scripts ran (a page may have put its own in its place since).
  var stringify = typeof window.__zqStringify === 'function' ? window.__zqStringify : JSON.stringify;

  function weakly(x) { return x && typeof WeakRef === 'function' ? new WeakRef(x) : x; }
__DEEP_FOCUS__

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

  // Lookup tables instead of list searches: the tests below run for every
  // element of the page.
  function setOf(list) {
    var set = Object.create(null);
    for (var i = 0; i < list.length; i++) set[list[i]] = true;
    return set;
  }
  var TAG_SET = setOf(INTERACTIVE_TAGS);
  var ROLE_SET = setOf(CONTROL_ROLES.concat(CONTAINER_ROLES));
  var CONTAINER_SET = setOf(CONTAINER_ROLES);

  // What an element's tag name makes of it, looked up once per name: an iframe
  // (walked as a frame), interactive by its tag alone, or to be tested further.
  // A name with a hyphen may be a custom element's (CUSTOM), which the tag
  // alone does not make interactive either. The HTML elements of PLAIN_TAGS
  // take no focus of their own (a tab index below 0) unless an attribute
  // gives it: without attributes they need no test at all. Names are local
  // names, lower case for HTML elements in either kind of document: in one
  // served as XHTML the tag name keeps the case it was written in.
  var FRAME = 2, BY_TAG = 1, OTHER = 0, CUSTOM = 3, PLAIN = 4;
  var PLAIN_TAGS = setOf(('div span p b i u s em strong small li ul ol dl dt dd td tr th thead ' +
    'tbody tfoot table h1 h2 h3 h4 h5 h6 img section article header footer nav main aside pre ' +
    'code br hr form fieldset legend figure figcaption picture source blockquote abbr time mark ' +
    'sup sub caption colgroup col script style link meta noscript template').split(' '));
  // The attributes that can make a plain tag interactive (its tab index is
  // below 0 without one: no content editing or scrolling raises it), in any
  // namespace: one selector match rules out an element whose attributes are
  // all of other kinds (an id, most classes and styles) before each is read
  // on its own. A class or style counts only where it holds the marks of an
  // element moved by the pointer (see dragged).
  var DRAG_MARKS = '[*|draggable="true" i],[*|style*="touch-action"],[*|class*="drag" i],' +
    '[*|class*="resiz" i],[*|class*="sortable" i]';
  var MAYBE = '[*|role],[*|contenteditable],[*|tabindex],[*|onclick],[*|onmousedown],[*|onkeydown],' +
    DRAG_MARKS;
  var kinds = Object.create(null);
  function kindOf(name) {
    var kind = kinds[name];
    if (kind === undefined) {
      kind = name === 'iframe' ? FRAME : TAG_SET[name] === true ? BY_TAG :
        name.indexOf('-') > 0 ? CUSTOM : PLAIN_TAGS[name] === true ? PLAIN : OTHER;
      kinds[name] = kind;
    }
    return kind;
  }

  // A custom element defined after this run (its script loaded late) gets
  // its shadow root and content then, and that makes no mutation any
  // observer sees: its definition must count as a change. Asked once per
  // name and window.
  function awaitDefinition(el, view) {
    var registry = view.customElements;
    var name = el.localName;
    if (!registry || registry.get(name)) return;
    var awaited = view.__zqAwaited;
    if (!awaited) {
      awaited = Object.create(null);
      try { Object.defineProperty(view, '__zqAwaited', {value: awaited}); } catch (e) { return; }
    }
    if (awaited[name] === true) return;
    awaited[name] = true;
    // Not a valid name (an SVG element's, say): the promise is refused.
    registry.whenDefined(name).then(function () {
      window.__zqGen = (window.__zqGen || 0) + 1;
      window.__zqDirty = true;
    }, function () {});
  }

  // Whether an element that its tag does not make interactive is so.
  // `attributed` is el.hasAttributes(): an element without attributes can
  // only be interactive by its default tab index.
  function interactive(el, attributed) {
    if (attributed) {
      var role = el.getAttribute('role');
      if (role && ROLE_SET[role.toLowerCase()] === true) return true;
      if (el.getAttribute('contenteditable') === 'true') return true;
    }
    var tabIndex = el.tabIndex;
    if (typeof tabIndex === 'number' && tabIndex >= 0) return true;
    return attributed && (el.hasAttribute('onclick') || el.hasAttribute('onmousedown') ||
      el.hasAttribute('onkeydown'));
  }

  // A row of a list the page made focusable (a suggestion menu's) takes
  // clicks but no focus of its own: out of the tab order by a tab index
  // below 0 the page wrote, drawn as clickable by a pointer cursor, inside
  // an element counted already. The container must not show that cursor
  // itself: inherited from a link or a clickable card it is the container's
  // own, and the item nothing apart. A skip link's target (a heading, the
  // main region) shows no pointer. Style is computed only for an element
  // that passed the cheap tests, rare on any page.
  function drawnItem(el, view) {
    if (!(el.tabIndex < 0) || !el.hasAttribute('tabindex')) return false;
    var holder = el.parentElement;
    while (holder !== null && !held.has(holder)) holder = holder.parentElement;
    return holder !== null && view.getComputedStyle(el).cursor === 'pointer' &&
      view.getComputedStyle(holder).cursor !== 'pointer';
  }

  // An element a user presses and moves, and nothing else: a list item the
  // browser drags (draggable="true"), or one a script moves as the pointer
  // does (a sortable list's, a dashboard's tile, a resize handle). Such a
  // script marks its elements: by a class of its own, or by an inline
  // touch-action it writes so that a finger drags them rather than pans the
  // page; and the page shows them by a cursor that tells a move or a resize.
  // Neither mark alone is enough: a cursor passes to everything inside, and
  // the marks of a library also sit on what it keeps still. A part of an
  // item counted already that shows the item's own cursor is that item (a
  // label inside a tile). Only an element with such an attribute has its
  // style computed.
  var DRAG_CURSOR = /(?:^|\s)(?:move|grab|grabbing|[a-z]+-resize)$/;
  function dragged(el, view) {
    if (!el.matches(DRAG_MARKS)) return false;
    var native = el.getAttribute('draggable');
    if (native !== null && native.toLowerCase() === 'true') return true;
    // Behind cursor images comes the keyword shown without them.
    var cursor = view.getComputedStyle(el).cursor;
    if (!DRAG_CURSOR.test(cursor)) return false;
    var holder = el.parentElement;
    while (holder !== null && !held.has(holder)) holder = holder.parentElement;
    return holder === null || view.getComputedStyle(holder).cursor !== cursor;
  }

  // Whether the walk counts an element as interactive, visible or not; an
  // iframe is walked as a frame instead.
  function counted(el, kind, view) {
    if (kind === BY_TAG) return !unreached(el);
    if (kind === FRAME) return false;
    if (sorting.has(el)) return true;
    if (kind !== PLAIN) {
      var attributed = el.hasAttributes();
      return interactive(el, attributed) || (attributed && (drawnItem(el, view) || dragged(el, view)));
    }
    return el.hasAttributes() && el.matches(MAYBE) &&
      (interactive(el, true) || drawnItem(el, view) || dragged(el, view));
  }

  // Whether an element counted for a container's role alone is listed
  // through the one control it holds (see CONTAINER_ROLES): nothing of it
  // shows beside that control (no text of its own, no second control) and
  // the control, listed for itself, reads the same. What it holds is read as
  // the browser draws it, through shadow roots and slots (a grid that slots
  // each cell's button from the page). Its own tab index or handlers make
  // the container a control too. The look ends at the second control, at
  // text beside one, or after 64 elements, which keeps the cost to a few
  // reads for a dialog or a list of any size.
  function spokenFor(el, view, lettering) {
    var role = el.getAttribute('role');
    if (role === null || CONTAINER_SET[role.toLowerCase()] !== true || el.tabIndex >= 0 ||
        el.getAttribute('contenteditable') === 'true' || el.hasAttribute('onclick') ||
        el.hasAttribute('onmousedown') || el.hasAttribute('onkeydown')) {
      return false;
    }
    var only = null;
    var looked = 0;
    var pending = [el];
    while (pending.length > 0) {
      var kids = drawnChildren(pending.pop());
      for (var i = 0; i < kids.length; i++) {
        var c = kids[i];
        if (c.nodeType === 3) {
          if (c.data.trim() !== '') return false;
          continue;
        }
        if (c.nodeType !== 1 || UNDRAWN[c.localName] === true) continue;
        if (++looked > 64) return false;
        var kind = kindOf(c.localName);
        if (kind === FRAME) return false;
        if (!counted(c, kind, view)) {
          pending.push(c);
        } else if (visibleBox(c, view) !== null) {
          if (only !== null) return false;
          only = c;
        }
      }
    }
    return only !== null && !(lettering && (collapsedInto(only) !== null || hiddenAround(only))) &&
      textOf(only) === textOf(el);
  }
  function isControl(el) {
    return counted(el, kindOf(el.localName), el.ownerDocument.defaultView || window);
  }
  // Elements whose text nodes are no text a page shows.
  var UNDRAWN = setOf(['style', 'script', 'template', 'noscript']);

  // A field no user reaches: read-only, out of the tab order and hidden from
  // assistive technology. A code editor keeps one beside the input it really
  // takes text through, and a letter on it would lead every typing to a
  // field that refuses it.
  function unreached(el) {
    return el.readOnly === true && el.tabIndex < 0 && el.getAttribute('aria-hidden') === 'true';
  }

  // The box of a visible element, else null. An element without a box of its
  // own (no layout object: display none or contents, or inside such a
  // subtree) has an empty bounding rectangle, so the size test alone settles
  // it before any style is computed; only elements with a box are asked for
  // their visibility and pointer-events. Their display is not read: an
  // element whose own display is none never has a box. Content the browser
  // skips (a closed <details>, content-visibility: hidden) is measured all the
  // same, where nothing of it shows: it is not visible either.
__CLIPPED_AWAY__
  // Whether what holds `el` lets presses through too, other than a group
  // switched off as a whole (a disabled fieldset, an aria-disabled toolbar).
  function pressesStoppedAround(el, view) {
    var up = el.assignedSlot || el.parentElement || (el.parentNode && el.parentNode.host) || null;
    if (up === null || up.disabled === true || up.getAttribute('aria-disabled') === 'true') return false;
    return view.getComputedStyle(up).pointerEvents === 'none';
  }
  function visibleBox(el, view) {
    var r = seenBox(el);
    // Each read of the rectangle's sides is a call into the browser.
    var w = r.width, h = r.height;
    if (!(w > 0 && h > 0)) return null;
    if (typeof el.checkVisibility === 'function' && !el.checkVisibility()) return null;
    var st = view.getComputedStyle(el);
    if (st.visibility === 'hidden' || st.interactivity === 'inert') return null;
    // A style library switches a disabled control off with pointer-events
    // none as well (a button's disabled, a tab's aria-disabled): it is still
    // there for the user to see, greyed, as a native disabled one is listed.
    // Not where what holds it lets presses through as well: the page stopped
    // them on the whole part (the body, behind a menu or dialog it opened).
    if (st.pointerEvents === 'none' && ((el.disabled !== true &&
        el.getAttribute('aria-disabled') !== 'true') || pressesStoppedAround(el, view))) return null;
    if ((w <= 1 || h <= 1) && clippedAway(r, st)) return null;
    return r;
  }

__HEADER_PARTS__
__SHOWN_TEXT__
__ROW_CONTEXT__
  function textOf(el) { return wellFormed(listedText(el)); }

  // As the checkbox tool reads it.
__ARIA_CHECKED__

  // A label of a box stands for it: a styled box is often an input that only
  // its label shows, and its state would be shown nowhere.
  function checkedOf(el) {
    if ('checked' in el && typeof el.checked === 'boolean') return el.checked;
    if (el.localName === 'label') {
      var c = el.control;
      if (c && c.localName === 'input' && (c.type === 'checkbox' || c.type === 'radio')) return c.checked;
    }
    return ariaChecked(el);
  }

  function entry(el, letter, r, ox, oy, sc) {
    return {
      id: letter,
      tag: wellFormed(el.tagName.toLowerCase()),
      role: textOrNull(el.getAttribute('role')),
      text: textOf(el),
      // An SVG link may keep its target in the older xlink:href.
      href: textOrNull(el.hasAttribute('href') ? el.getAttribute('href') :
        el.getAttributeNS('http://www.w3.org/1999/xlink', 'href')),
      rect: {x: ox + sc * r.left, y: oy + sc * r.top, width: sc * r.width, height: sc * r.height},
      value: 'value' in el ? valueOrNull(el.value) : rangeValue(el),
      input_type: textOrNull(el.getAttribute('type')),
      checked: checkedOf(el),
      // A control inside a disabled fieldset is disabled too, though its own
      // property says not.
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

  // A range the page draws (a rating, a slider of a component library) has
  // no value property: its value is the one it tells assistive technology.
  var RANGE_ROLES = setOf(['slider', 'spinbutton', 'scrollbar', 'progressbar', 'meter']);
  function rangeValue(el) {
    var role = el.getAttribute('role');
    if (!role || RANGE_ROLES[role.toLowerCase()] !== true) return null;
    var shown = el.getAttribute('aria-valuetext');
    return textOrNull(shown !== null ? shown : el.getAttribute('aria-valuenow'));
  }

  // The values a select offers (what select_option takes) and the one chosen.
  function isSelect(el) { return el.localName === 'select' && el.options; }
  function options(el) {
    if (!isSelect(el) || el.options.length === 0) return null;
    var out = [];
    for (var i = 0; i < el.options.length; i++) out.push(wellFormed(el.options[i].value));
    return out;
  }
  function selected(el) {
    return isSelect(el) && el.selectedIndex >= 0 ? wellFormed(el.options[el.selectedIndex].value) : null;
  }

  // A lettered element's state as its entry lists it. A script that sets a
  // field's value, ticks a box or picks an option (an address lookup filling
  // in the city, a page emptying a refused code) changes no markup, which is
  // all the change observer sees: the cache check compares these.
  function stateOf(el) {
    try {
      return ('value' in el ? String(el.value) : '') + '\u0000' + checkedOf(el) + '\u0000' +
        (isSelect(el) ? el.selectedIndex : '');
    } catch (e) {
      return null;
    }
  }
  try { Object.defineProperty(window, '__zqStateOf', {value: stateOf, configurable: true}); } catch (e) {}

  // The elements of a root in tree order, listed before any of them is read:
  // a page getter that changes the tree during the walk can then neither
  // make it endless nor change what it visits. A tree walker lists them at
  // a third of what a "*" selector query costs. They go into one list kept
  // from run to run, rather than a new one each time (a large page's list
  // fills the young generation of the page's heap at every snapshot): each
  // walk lists its root's elements after those of the walks it is inside,
  // from the index answered to `used`, and gives the room back when done.
  var listed = [];
  var used = 0;
  function elementsOf(root, owner) {
    var from = used;
    var walker = owner.createTreeWalker(root, 1 /* NodeFilter.SHOW_ELEMENT */);
    for (var n = walker.nextNode(); n !== null; n = walker.nextNode()) listed[used++] = n;
    return from;
  }

__MODAL_OF__
__SHADOW_MODAL__
__FRAME_OFFSET__
__ANIMATIONS__

  // A rectangle of the root's viewport lies at x' = ox + sc * x (and so on)
  // of the top window's.
  function walk(root, ox, oy, sc, modal, shut) {
    // Every element a root holds has the root's document as its own.
    var owner = root.nodeType === 9 ? root : root.ownerDocument;
    var view = (owner && owner.defaultView) || window;
    var list = [];
    var count = 0;
    var start = elementsOf(root, owner);
    var end = used;
    // The elements that hold a letter now (of an earlier run, or the mark of
    // an element found by a reference), listed along with the walk's own.
    var marked = root.querySelectorAll('[data-zq]');
    for (var i = start; i < end; i++) {
      var el = listed[i];
      var kind = kindOf(el.localName);
      var letter = null;
      if (kind === CUSTOM) awaitDefinition(el, view);
      if (kind === FRAME) {
        var frame = {url: textOrNull(el.src) || '', name: textOrNull(el.name) || '', cross_origin: false,
          elements: [], meta: null};
        var doc = null;
        try { doc = el.contentDocument; } catch (e) { doc = null; }
        frameDocs.push(weakly(el), weakly(doc));
        if (doc) {
          watch(doc);
          var o = frameOffset(el);
          var inner = walk(doc, ox + sc * o.x, oy + sc * o.y, sc * o.s, modalOf(doc),
            shut || (modal !== null && !within(el, modal)));
          frame.elements = inner.elements;
          frame.meta = {total: inner.count, truncated: truncated, viewport_h: 0, scroll_h: 0, scroll_y: 0};
        } else {
          frame.cross_origin = true;
        }
        frames.push(frame);
        continue;
      }
      if (el.localName === 'th' || (kind !== BY_TAG && el.hasAttribute('role'))) {
        headerParts(el, view, isControl, sorting);
      }
      if (el.shadowRoot) {
        // A dialog the page marks modal inside a shadow root of the page
        // (a component library's) is found only here, once letters may
        // have gone to what it shuts off: the page is walked again.
        if (modal === null && lateModal === null && owner === document) lateModal = ariaModal(el.shadowRoot);
        watch(el.shadowRoot);
        shadows.push(weakly(el.shadowRoot));
        var sub = walk(el.shadowRoot, ox, oy, sc, modal, shut);
        for (var j = 0; j < sub.elements.length; j++) list.push(sub.elements[j]);
        count += sub.count;
        if (sub.count > 0 && count > MAX) truncated = true;
      }
      var box = counted(el, kind, view) ? visibleBox(el, view) : null;
      if (box !== null && (shut || (modal !== null && !within(el, modal)))) box = null;
      // Only an element about to get a letter is looked at in its
      // containers: a walk up from each would cost the large pages most.
      var lettering = count < MAX && grand < MAX;
      if (box !== null && lettering && (collapsedInto(el) !== null || hiddenAround(el))) box = null;
      if (box !== null && kind !== BY_TAG && spokenFor(el, view, lettering)) box = null;
      if (box !== null) {
        count++;
        grand++;
        held.add(el);
        if (count > MAX || grand > MAX) {
          truncated = true;
        } else {
          letter = String.fromCharCode(next++);
          given.add(el);
          named[letter] = weakly(el);
          states.push(weakly(el), stateOf(el));
          rows[letter] = rowContext(el);
          if (el.getAttribute('data-zq') !== letter) writes.push([el, letter]);
          list.push(entry(el, letter, box, ox, oy, sc));
        }
      }
    }
    // A letter left by an earlier run would lead a later action to this
    // element although the current snapshot lists another one under it.
    for (var k = 0; k < marked.length; k++) {
      if (!given.has(marked[k])) writes.push([marked[k], null]);
    }
    // No element of this page is held on to until the next run.
    for (var z = start; z < end; z++) listed[z] = null;
    used = start;
    return {elements: list, count: count};
  }

  // The state of a walk of the page, afresh.
  function begin() {
    // A run that ended in an exception gave back no room.
    for (var z = 0; z < used; z++) listed[z] = null;
    used = 0;
    frames = [];
    grand = 0;
    truncated = false;
    next = 97;
    frameDocs = [];
    shadows = [];
    writes = [];
    given = new Set();
    held = new Set();
    sorting = new Set();
    named = Object.create(null);
    states = [];
    rows = Object.create(null);
  }

  function extract() {
    begin();
    lateModal = null;
    // The page is compared against this run from now on: the change observer
    // counts every later mutation, except writes of the letters below.
    window.__zqSeenGen = window.__zqGen;
    // Letters belong to this document: one loaded after it holds none until
    // it is read again, and an action on a letter there is told so at once.
    window.__zqNamed = true;
    window.__zqDirty = false;
    // No scroll is counted either: a sideways one moves every rectangle, and
    // the engine compares only the vertical position itself.
    window.__zqSeenX = window.scrollX || 0;
    watch = typeof window.__zqWatch === 'function' ? window.__zqWatch : function () {};
    var modal = modalOf(document);
    var top = walk(document, 0, 0, 1, modal, false);
    if (modal === null && lateModal !== null) {
      begin();
      top = walk(document, 0, 0, 1, lateModal, false);
    }
    window.__zqFrameDocs = frameDocs;
    window.__zqGiven = named;
    window.__zqStates = states;
    window.__zqRows = rows;
    // A focus moved by a script changes what :focus-within shows (a search
    // field's suggestions) without a mutation: the element that has it now,
    // inside shadow roots and same-origin frames, is compared by the next check.
    window.__zqFocus = weakly(focused());
    // A transition or animation running now changes what is shown without a
    // mutation (a menu fading in): the next check must not trust this run. One
    // that finished and holds its end state, or is paused, changes nothing more.
    window.__zqShadows = shadows;
    window.__zqAnimating = typeof document.getAnimations !== 'function' ||
      animations().some(function (a) { return a.pending || a.playState === 'running'; });
    for (var w = 0; w < writes.length; w++) {
      if (writes[w][1] === null) writes[w][0].removeAttribute('data-zq');
      else writes[w][0].setAttribute('data-zq', writes[w][1]);
    }
    var rootEl = document.documentElement || document.body;
    var sy = window.scrollY || 0;
    // A toJSON the page put on a built-in prototype (old libraries give arrays
    // one that answers a text) would write the lists below as texts: it is set
    // aside while the answer is written, and put back.
    var protos = [Object.prototype, Array.prototype, String.prototype, Number.prototype,
      Boolean.prototype];
    var aside = [];
    for (var p = 0; p < protos.length; p++) {
      var held = Object.getOwnPropertyDescriptor(protos[p], 'toJSON');
      if (held && held.configurable) {
        aside[aside.length] = [protos[p], held];
        delete protos[p].toJSON;
      }
    }
    try {
      return stringify({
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
    } finally {
      for (var q = 0; q < aside.length; q++) Object.defineProperty(aside[q][0], 'toJSON', aside[q][1]);
      // Nothing of this run's page is held on to until the next one.
      frames = frameDocs = shadows = writes = given = held = sorting = named = states = rows = watch = lateModal = null;
    }
  }
  return extract;
})()
