(function () {
__NATIVE_PROMISE__
__SCRIPTS_OFF__
  // A page in the background runs no animation frames, so the second look
  // below would never come: the engine is told, brings the tab forward and
  // looks again. Where the page stays hidden all the same, timers stand in for
  // frames (nothing is drawn then, so nothing moves between frames either).
  var hidden = document.visibilityState === 'hidden';
  if (hidden && !__BACKGROUND_OK__) return {ok: false, err: 'background'};
  var el = window.__zqFind(__LETTER__);
  // No letter at all in a document loaded since the last snapshot: none
  // will come by waiting.
  if (!el) {
    return {ok: false, err: window.__zqLeft() ? 'unnamed' : window.__zqUngiven(__LETTER__) ? 'ungiven' :
      'notfound'};
  }
  // A press on a disabled control does nothing at all: it waits, like one
  // on a covered element, until the page enables it (a form's submit button
  // once its fields are valid).
  // A custom element says so by its own property: its inner control is
  // disabled, which no selector sees from here.
  // So does a control the page marks disabled itself (a menu item or tab of
  // a style library, aria-disabled) and the label of a disabled control.
  var control = el.localName === 'label' && el.control ? el.control : null;
  if ((typeof el.matches === 'function' && el.matches(':disabled')) ||
      (el.localName.indexOf('-') > 0 && el.disabled === true) ||
      (typeof el.getAttribute === 'function' && el.getAttribute('aria-disabled') === 'true') ||
      (control && control.matches(':disabled'))) {
    return {ok: false, err: 'disabled'};
  }
  // Nor does one on an element the page made inert, or one outside the
  // modal dialog it has open: the press goes to whatever is under it, and the
  // element's own ancestor there looks like the element itself.
__INERT_CHECK__
__SHADOW_MODAL__
  var shut = isInert(el);
  if (shut) return {ok: false, err: shut};
__INVALID_NOTE__
  // A press on a form's submit button may be stopped by the browser's checks.
  var button = typeof el.closest === 'function' ?
    el.closest('button, input[type=submit], input[type=image]') : null;
  var submits = !!(button && button.form && (button.type === 'submit' || button.type === 'image'));
  if (submits) noteInvalid(el.ownerDocument);
  // A link to a place on its own page, an element the browser scrolls to: it
  // may start gliding there some frames after the press (on a page whose
  // body does not scroll, while a panel is open), later than the next
  // snapshot would look. A route of a page's own (#/step2) names no element.
  var link = typeof el.closest === 'function' ? el.closest('a[href]') : null;
  var place = null;
  if (link && link.hash && link.ownerDocument.location &&
      link.href.split('#')[0] === link.ownerDocument.location.href.split('#')[0]) {
    var name = link.hash.slice(1);
    try { name = decodeURIComponent(name); } catch (e) {}
    place = name.toLowerCase() === 'top' || link.ownerDocument.getElementById(name) ||
      link.ownerDocument.getElementsByName(name)[0] || null;
  }
  if (place) {
    // The document is held weakly: a frame removed before the next snapshot
    // is not kept alive by this note.
    var doc = link.ownerDocument;
    window.__zqGlideAhead = {at: performance.now(), hash: link.hash,
                             doc: typeof WeakRef === 'function' ? new WeakRef(doc) : doc};
  }

  // An element's centre in the top window's coordinates, or null when it has
  // no box, or only one the browser measures and does not show (a closed
  // <details>' content): a press there lands on whatever holds it. The
  // element's own centre is that of what shows of it (a button a card of a
  // fixed height cuts in half), null when nothing does.
  function centre(of) {
    if (of === el) wasCutOff = false;
    var r = of === el ? seenBox(of) : of.getBoundingClientRect();
    if (!(r.width > 0) || !(r.height > 0)) return null;
    if (typeof of.checkVisibility === 'function' && !of.checkVisibility()) return null;
    // An element laid out in several boxes (a link that wraps onto the next
    // line) may have nothing of its own at the centre of the box around them
    // all, where a press lands on the text around it: it is aimed at the
    // largest of its own boxes instead.
    var boxes = of === el && seenInHolder ? [r] : of.getClientRects();
    if (boxes.length < 2) boxes = [r];
    var most = -1;
    var cx = 0;
    var cy = 0;
    for (var i = 0; i < boxes.length; i++) {
      if (!(boxes[i].width > 0) || !(boxes[i].height > 0)) continue;
      var q = of === el ? shown(boxes[i]) : boxes[i];
      if (!q) continue;
      var area = (q.right - q.left) * (q.bottom - q.top);
      if (area > most) {
        most = area;
        cx = (q.left + q.right) / 2;
        cy = (q.top + q.bottom) / 2;
      }
    }
    if (most < 0) return null;
    var t = toTop(of.ownerDocument.defaultView);
    return t ? {x: t.x + t.s * cx, y: t.y + t.s * cy} : null;
  }
__FRAME_OFFSET__
__VISIBLE_PART__
__CLIPPED_AWAY__

  // A code editor's input: a text field or EditContext element that shows
  // none of the text (transparent, a pixel in size, or as wide as nothing
  // at the caret) under the layer where the editor draws that text. A user
  // pressing the drawn text focuses the input through the editor's own
  // handlers, so a press on that layer counts as one on the input. The
  // layer must sit inside the editor's box that holds the input as well,
  // with nothing fixed or modal between: a cookie banner or a dialog over a
  // field is no part of an editor. The watch of the press checks afterwards
  // that the focus went to the input.
  function clearColour(c) { return /^(transparent|rgba\(.*,\s*0\))$/.test(c); }
  var seenInHolder = !!el.editContext && (function () {
    var r = el.getBoundingClientRect();
    return !(r.width > 0 && r.height > 0);
  })();
  var editorBox = (function () {
    var textual = el.localName === 'textarea' || !!el.editContext ||
      (el.localName === 'input' && /^(text|search|url|tel|email|password|number)$/.test(el.type));
    if (!textual) return null;
    var view = el.ownerDocument.defaultView;
    var st = view.getComputedStyle(el);
    var r = el.getBoundingClientRect();
    var clear = clearColour(st.color);
    if (!(seenInHolder || st.opacity === '0' || clear || r.width <= 1 || r.height <= 1)) return null;
    var box = el.offsetParent;
    if (!box || box === el.ownerDocument.body || box === el.ownerDocument.documentElement) return null;
    return box;
  })();
  function inEditor(top) {
    if (!editorBox) return false;
    for (var n = top, depth = 0; n && depth < 512; n = n.parentNode || n.host, depth++) {
      if (n === editorBox) return true;
      if (n.nodeType !== 1) continue;
      var role = n.getAttribute('role');
      if (n.localName === 'dialog' || n.getAttribute('aria-modal') === 'true' || role === 'dialog' ||
          role === 'alertdialog') {
        return false;
      }
      var view = n.ownerDocument.defaultView;
      if (view && view.getComputedStyle(n).position === 'fixed') return false;
    }
    return false;
  }

  // The element's labels. A press on one reaches the element, as a user's
  // does: a styled box is often an input hidden away (out of the layout,
  // clipped to nothing, or put under its own label) that only its label shows,
  // and a floating label may lie over its field.
  var labels = [];
  try { if (el.labels) labels = Array.prototype.slice.call(el.labels); } catch (e) { labels = []; }
  // A label hands a press on to its control unless the press lands on
  // something inside it that takes presses itself (a link, another control).
  function takesPresses(n) {
    switch (n.localName) {
      case 'a': return n.hasAttribute('href');
      case 'button': case 'details': case 'embed': case 'iframe': case 'label': case 'select':
      case 'textarea': return true;
      case 'input': return n.type !== 'hidden';
      case 'audio': case 'video': return n.hasAttribute('controls');
      case 'img': case 'object': return n.hasAttribute('usemap');
    }
    return false;
  }
  function viaLabel(top) {
    for (var i = 0; i < labels.length; i++) {
      var label = labels[i];
      if (top !== label && !label.contains(top)) continue;
      for (var n = top; n && n !== label; n = n.parentNode) {
        if (n.nodeType === 1 && n !== el && takesPresses(n)) return false;
      }
      return true;
    }
    return false;
  }
  // A box with no box of its own is still set by a press on its label: the
  // browser toggles it all the same. A field without one cannot take the
  // focus a press on its label would give it.
  var boxInput = el.localName === 'input' && (el.type === 'checkbox' || el.type === 'radio');

  // What a press at (x, y) would reach when it is not the element: a hit on
  // the element, anything inside it, an ancestor, a shadow host above it or a
  // frame that holds it is the element's own. 'label' when the hit is on a
  // label that hands the press on to the element; 'around' when it is on an
  // ancestor, which the press reaches instead of the element; 'frame' when it
  // is on the shadow host or frame that holds the element, inside which a
  // look from the top window does not see.
  function blocker(x, y) {
    var top = window.top.document.elementFromPoint(x, y);
    // Nothing there: the point is outside the viewport, where a press lands
    // on nothing at all.
    if (!top) return {tag: '', role: null, text: '', outside: true};
    return blockerOf(top);
  }
  // The same for a press that reached `top`.
  function blockerOf(top) {
    if (top === el) return null;
    if (el.contains(top)) return innerControl(top) ? 'inner' : null;
    // Content the page put into a slot of the element (a component's option
    // showing the page's own text) is inside it, though not its descendant.
    for (var s = top; s; s = s.assignedSlot || s.parentNode || s.host) if (s === el) return null;
    // A label that lets presses through (a floating label over its field):
    // the press reaches its control, which is what a press on it does.
    var control = el.localName === 'label' ? el.control : null;
    if (control && (top === control || control.contains(top))) return null;
    // Text inside a control (the words of a button that lets presses through
    // to it, a card's title inside a label whose input is stretched over
    // the card): a press there is one on that control, which is what a user
    // pressing the words means.
    var own = ownControl(el);
    if (own && (top === own || own.contains(top))) return null;
    var labelled = own && own.localName === 'label' ? own.control : null;
    if (labelled && (top === labelled || labelled.contains(top))) return null;
    // Words that take no presses inside a control the snapshot lists (a
    // select's placeholder): a press on them lands on what holds them, which
    // is that control or lies in it.
    if (held) {
      for (var a = composedParent(el); a; a = a === held ? null : composedParent(a)) {
        if (a === top) return null;
      }
    }
    if (viaLabel(top)) return 'label';
    // The holder an EditContext element is seen by is where it is pressed.
    if (seenInHolder && inEditor(top)) return 'editor';
    for (var n = el.parentNode; n; n = n.parentNode) if (n === top) return 'around';
    var root = el.getRootNode ? el.getRootNode() : el.ownerDocument;
    while (root && root.host) {
      if (root.host === top) return 'frame';
      for (var h = root.host.parentNode; h; h = h.parentNode) if (h === top) return 'around';
      root = root.host.getRootNode ? root.host.getRootNode() : root.host.ownerDocument;
    }
    // A look from the top window sees a frame, not what is inside it.
    for (var w = el.ownerDocument.defaultView; w && w !== window.top; w = w.parent) {
      if (w.frameElement === top) return 'frame';
    }
    if (inEditor(top)) return 'editor';
    if (ownWidget(top)) return 'widget';
    return described(top);
  }
__INTERACTIVE_ROLES__
  var held = heldControl(el);
  function composedParent(n) {
    var p = n.parentNode;
    return p && p.nodeType === 11 ? p.host || null : p && p.nodeType === 1 ? p : null;
  }
  // Whether what lies over the element is a part of the element's own
  // widget, which a user's press there works as the page means it to: the
  // value a select shows over its input, a transparent touch target laid
  // over a small select. Such a part takes no presses for a control of its
  // own (none the snapshot lists on its way up to what holds both, unless it
  // is an empty box) and paints nothing over the element; it shares a small
  // box with the element (at most twice the size of the two together: not
  // the page, nor a column of it) and its layer (nothing fixed, sticky, a
  // dialog, a popover or a tooltip on its way up). A modal's mask, a cookie
  // banner, a tooltip over a button or a sticky header still covers it.
  function ownWidget(top) {
    var around = [];
    for (var n = el; n; n = composedParent(n)) around.push(n);
    var view = el.ownerDocument.defaultView;
    var common = null;
    for (var c = top; c; c = composedParent(c)) {
      if (around.indexOf(c) >= 0) {
        common = c;
        break;
      }
      if (c !== top && listedControl(c)) return false;
      var st = view.getComputedStyle(c);
      if (st.position === 'fixed' || st.position === 'sticky' || c.localName === 'dialog') return false;
      var role = c.getAttribute('role');
      if (role === 'dialog' || role === 'alertdialog' || role === 'tooltip' ||
          c.getAttribute('aria-modal') === 'true') {
        return false;
      }
      try { if (c.matches(':popover-open')) return false; } catch (e) {}
      if (st.backgroundImage !== 'none' || !clearColour(st.backgroundColor)) return false;
    }
    if (!common) return false;
    if (listedControl(top) && !(/^(div|span)$/.test(top.localName) && !top.firstElementChild &&
                                top.textContent.trim() === '')) {
      return false;
    }
    // What holds no box of its own (display: contents) is measured by the
    // first box around it.
    var box = common;
    while (box && box.nodeType === 1 && box.getClientRects().length === 0) box = composedParent(box);
    var doc = el.ownerDocument;
    if (!box || box === doc.body || box === doc.documentElement) return false;
    var a = el.getBoundingClientRect();
    var b = top.getBoundingClientRect();
    var r = box.getBoundingClientRect();
    var width = Math.max(a.right, b.right) - Math.min(a.left, b.left);
    var height = Math.max(a.bottom, b.bottom) - Math.min(a.top, b.top);
    return r.width * r.height <= 2 * width * height;
  }
  // Whether a hit inside the element is on a control of its own there (a
  // card's Delete button, a child node of a tree item laid out inside the
  // item): a press there is that control's, not the element's. The field a
  // label holds is the label's own.
  var INNER_ROLES = {button: 1, checkbox: 1, radio: 1, switch: 1, menuitem: 1, menuitemcheckbox: 1,
    menuitemradio: 1, tab: 1, option: 1, treeitem: 1, slider: 1, spinbutton: 1, textbox: 1,
    combobox: 1, searchbox: 1};
  var ownRole = el.getAttribute('role');
  var mine = el.localName === 'label' ? el.control : null;
  function innerControl(top) {
    for (var n = top; n && n !== el; n = n.parentNode) {
      if (n.nodeType !== 1) continue;
      if (mine && (n === mine || n.contains(mine))) return false;
      var role = n.getAttribute('role');
      if (role && (role === ownRole || INNER_ROLES[role] === 1)) return true;
      switch (n.localName) {
        case 'button': case 'select': case 'textarea': return true;
        case 'input': if (n.type !== 'hidden') return true;
      }
    }
    return false;
  }
__DESCRIBED__
__DRAWN_TEXT__

  // Where to press, and what is in the way there: the element's centre when a
  // press there reaches the element or a label of it; else the centre of a
  // label that a press reaches; else the centre all the same, where the
  // press lands on what holds the element, or on what covers it.
  function aim() {
    var p = centre(el);
    var b = p ? blocker(p.x, p.y) : null;
    if (p && (b === null || b === 'label')) return {p: p, b: null};
    if (p && b === 'editor') return {p: p, b: null, editor: true};
    // Under a part of its own widget the element is pressed where nothing
    // lies over it, else through a label of its own, else through that part.
    var widget = b === 'widget';
    if (widget) {
      var bare = pointOfItsOwn();
      if (bare) return {p: bare, b: null};
    }
    // A point of the element's own beside the control at its centre; where
    // the control leaves none (a link's whole face is its button), the
    // press goes to the centre, which is the element's face.
    if (b === 'inner') return {p: pointOfItsOwn() || p, b: null};
    if (p || boxInput) {
      for (var i = 0; i < labels.length; i++) {
        var q = centre(labels[i]);
        var c = q ? blocker(q.x, q.y) : 'none';
        if (c === null || c === 'label') return {p: q, b: null};
      }
    }
    if (widget) return {p: p, b: null};
    // A press that lands on what holds the element reaches the element
    // where the element lets it through of its own accord (an option of a
    // list box, drawn by its list). One hidden (a row's button shown only
    // while the pointer is over the row) or taking no presses (a link a
    // style library turned off) is not reached: the engine then moves the
    // pointer there first, as a hand does, and looks again.
    if (b === 'frame') return {p: p, b: null, through: passedBy(el)};
    if (b === 'around') {
      // The element may have nothing of its own at its centre (a ring, an
      // outline shaped like an L, a slice of a pie: shapes whose box is
      // mostly someone else's) while a press elsewhere on it reaches it.
      var own = pointOfItsOwn();
      if (own) return {p: own, b: null};
      // The browser finds an option of a list box as the list itself.
      if (el.localName === 'option' || el.localName === 'optgroup') {
        return {p: p, b: null, through: passedBy(el)};
      }
      // Nowhere on it does a press reach it: it is drawn nowhere it is
      // measured, or a box that scrolls cuts it off.
      return {p: p, b: null, through: passedBy(el) || 'around'};
    }
    return {p: p, b: b};
  }
  // A point of the element where a press reaches it, looked for over a grid
  // of points in each of its first boxes; null where there is none.
  function pointOfItsOwn() {
    var t = toTop(el.ownerDocument.defaultView);
    if (!t) return null;
    var boxes = el.getClientRects();
    for (var i = 0; i < boxes.length && i < 4; i++) {
      if (!(boxes[i].width > 0) || !(boxes[i].height > 0)) continue;
      var q = shown(boxes[i]);
      if (!q) continue;
      for (var row = 0; row < 5; row++) {
        for (var col = 0; col < 5; col++) {
          var lx = q.left + (q.right - q.left) * (col + 0.5) / 5;
          var ly = q.top + (q.bottom - q.top) * (row + 0.5) / 5;
          var x = t.x + t.s * lx, y = t.y + t.s * ly;
          var c = blocker(x, y);
          if (c === null || c === 'label') return {x: x, y: y};
        }
      }
    }
    return null;
  }
  function passedBy(of) {
    if (typeof of.checkVisibility === 'function' && !of.checkVisibility({visibilityProperty: true})) return 'hidden';
    var view = of.ownerDocument.defaultView;
    var st = view.getComputedStyle(of);
    if (!st || st.pointerEvents !== 'none') return null;
    // The words of a control that lets presses through to it: the press
    // reaches the control (also where a frame holds both, which the look
    // from the top window sees only as the frame).
    var own = ownControl(of);
    return own && view.getComputedStyle(own).pointerEvents !== 'none' ? null : 'pointer-events';
  }
__OWN_CONTROL__
__DEEP_FOCUS__

  // An element a press reaches where it is, whole in its view, is pressed
  // there: a scroll would move the page under a menu that closes when the
  // page scrolls, or make a list that draws only the rows in view drop the
  // row. Any other (outside the view, cut by its edge, or covered there: a
  // header fixed over it) is first brought to the middle of the view, at
  // once, also where the page asks for smooth scrolling.
  function reachedInView() {
    var r = el.getBoundingClientRect();
    var v = el.ownerDocument.defaultView;
    if (!(r.top >= 0 && r.left >= 0 && r.bottom <= v.innerHeight && r.right <= v.innerWidth)) return false;
    var p = centre(el);
    var b = p ? blocker(p.x, p.y) : 'none';
    return b === null || b === 'label' || b === 'editor' || b === 'widget';
  }
  // What shows of one of the element's boxes, null where the containers no
  // user can scroll cut it all away: a press anywhere on it lands on
  // something else.
  var clips = clipsOf(el);
  var wasCutOff = false;
  var wasCollapsed = false;
  function shown(box) {
    var part = shownPart(box, clips, el.ownerDocument.defaultView);
    if (!part.cut) return part;
    wasCutOff = true;
    wasCollapsed = part.collapsed;
    return null;
  }
  function hiddenWord() { return wasCutOff ? (wasCollapsed ? 'collapsed' : 'clipped') : 'hidden'; }

  // Content the browser skips drawing while it is off screen (a long page's
  // sections styled content-visibility: auto), told apart from content it
  // skips for good.
  var drawnIn = typeof el.checkVisibility === 'function' && el.checkVisibility() &&
    !el.checkVisibility({contentVisibilityAuto: true});
  var scrolled = false;
  if (!reachedInView()) {
    // A box a user scrolls that cuts the element off is scrolled as a user
    // does, with the wheel over it: the engine turns it and looks again. A
    // page may put back a scroll it saw no user make. Where the wheel moved
    // nothing, the engine asks again with the wheel turned off.
    var turn = __WHEEL__ ? wheelTurn(el) : null;
    var t = turn && toTop(el.ownerDocument.defaultView);
    if (t) {
      return {ok: false, err: 'wheel', x: t.x + t.s * turn.x, y: t.y + t.s * turn.y,
              dx: turn.dx, dy: turn.dy, at: [turn.box.scrollLeft, turn.box.scrollTop]};
    }
    scrolled = true;
    bringIntoView(el, clips);
  }

  // Scrolled in, such content sets the browser going for some frames: each
  // section that nears the view is drawn at its own size, which moves the
  // scroll to keep the element in place and brings further sections near.
  // The element's box reads the same meanwhile, yet a press lands on what
  // the page showed a frame before. Each section's change is told by an
  // event after the frame that made it, and the scroll moves in the frame
  // after that: the looks below wait for two frames in a row with neither
  // (for a page that goes on, at most half a second of frames).
  var settling = null;
  function scrolls() {
    var v = el.ownerDocument.defaultView || window;
    return [v.scrollX, v.scrollY, window.scrollX, window.scrollY];
  }
  // Whether the page is still drawing in what the scroll brought near.
  function stillDrawing() {
    if (settling === null) return false;
    var now = scrolls();
    var moved = settling.changes > 0 || now.some(function (v, i) { return v !== settling.at[i]; });
    settling.at = now;
    settling.changes = 0;
    settling.quiet = moved ? 0 : settling.quiet + 1;
    if (settling.quiet < 2 && --settling.frames > 0) return true;
    settling.view.removeEventListener('contentvisibilityautostatechange', settling.heard, true);
    settling = null;
    return false;
  }

  var first = aim().p;
  if (!first) return {ok: false, err: hiddenWord()};
  if (scrolled && drawnIn) {
    var watched = {view: el.ownerDocument.defaultView || window, changes: 0, quiet: 0, frames: 30};
    watched.heard = function () { watched.changes++; };
    watched.view.addEventListener('contentvisibilityautostatechange', watched.heard, true);
    watched.at = scrolls();
    settling = watched;
  }
  // The second look waits for a frame whose animation time is later than the
  // first look's: by then the animations have advanced and the page's own
  // frame callbacks have run, so a moving element has moved. The first look
  // may already see the time of a frame that has begun but not yet run its
  // callbacks, and a frame may keep the time of the one before; the wait then
  // goes on frame by frame (at most four frames; two when the page has no
  // animation clock). On a busy machine frames come late, so the wait is
  // counted in frames, never cut short by a clock: a look before the
  // animation time moves would take a moving element for a still one.
  // The second look itself runs in a task queued after that frame, so the
  // tasks the page had queued before this probe have run by then: right
  // after an input the browser draws the next frame ahead of the page's
  // queued tasks, and a redraw queued by the previous action (a hashchange
  // handler, say) would otherwise come after both looks and move the element
  // before the press lands. Such a redraw now falls between the two looks,
  // which then disagree: the probe then looks once more, a frame after the
  // second look, and answers those two (a redraw is over by then; an element
  // that keeps moving is answered as moving).
  // Where the press lands is told by the press itself, judged as the looks
  // judge a point: a list that re-sorts between the last look and the press
  // (live prices) would have it land on another row's button, and the click
  // be answered as given. Noted: null where it reached the element (or a
  // label of it), 'around' where it landed on what holds it, else what took
  // it. Only an element that moved is judged: one the pointer's coming
  // opened something over was reached as a hand's press would be; nor is one
  // the page took out of the document meanwhile (drawn anew as the pointer
  // came). The release is not judged: a suggestion list takes its choice on
  // the press and closes, and the release falls on what was under it.
  function watchPress(editor) {
    var old = window.__zqPressWatch;
    if (old && old.stop) old.stop();
    var view = el.ownerDocument.defaultView || window;
    var watch = {landed: null};
    // A press on the editor's drawn text reached its input only where the
    // editor then gave it the focus.
    if (editor) {
      watch.unfocused = function () {
        if (!el.isConnected) return false;
        var a = el.ownerDocument.activeElement;
        while (a && a.shadowRoot && a.shadowRoot.activeElement) a = a.shadowRoot.activeElement;
        return !(a === el || (a && el.contains(a)));
      };
    }
    var judged = false;
    var was = el.getBoundingClientRect();
    function moved() {
      var r = el.getBoundingClientRect();
      return Math.abs(r.left - was.left) >= 1 || Math.abs(r.top - was.top) >= 1 ||
        Math.abs(r.width - was.width) >= 1 || Math.abs(r.height - was.height) >= 1;
    }
    function heard(e) {
      if (judged) return;
      judged = true;
      if (!el.isConnected || !moved()) return;
      var path = typeof e.composedPath === 'function' ? e.composedPath() : [];
      var hit = path.length && path[0].nodeType === 1 ? path[0] : e.target;
      if (!hit || hit.nodeType !== 1) return;
      try {
        var b = blockerOf(hit);
        if (b !== null && b !== 'label' && b !== 'inner' && b !== 'frame' && b !== 'editor' &&
            b !== 'widget') {
          watch.landed = b;
        }
      } catch (err) {}
    }
    // Where the release goes once the press has been handled, asked where the
    // press takes the focus from another field (press.blurs): a check its
    // blur runs may put an error line above the element, which then moves
    // down between the press and the release, and a release where the press
    // was gives the click to what holds both. Null where the release may
    // stay: the element did not move, or the page took it out (a suggestion
    // list closes under its press). Else the point where a press reaches it
    // now, or why none does.
    watch.release = function () {
      if (!el.isConnected || !moved()) return null;
      var aimed = aim();
      if (!aimed.p) return {err: hiddenWord()};
      if (aimed.b && aimed.b.outside) return {err: 'outside the viewport'};
      if (aimed.b) return {err: 'covered', blocker: aimed.b};
      if (aimed.through) return {err: 'through'};
      return {x: aimed.p.x, y: aimed.p.y};
    };
    var types = ['pointerdown', 'mousedown'];
    types.forEach(function (t) { view.addEventListener(t, heard, true); });
    watch.stop = function () {
      types.forEach(function (t) { view.removeEventListener(t, heard, true); });
      if (window.__zqPressWatch === watch) window.__zqPressWatch = null;
    };
    window.__zqPressWatch = watch;
  }
  var timeline = document.timeline;
  function clock() { return timeline && typeof timeline.currentTime === 'number' ? timeline.currentTime : null; }
  var before = clock();
  var lookedAgain = false;
  var scriptless = scriptsOff();
  return new Promise(function (resolve) {
    function second() {
      if (stillDrawing()) {
        first = aim().p || first;
        before = clock();
        afterFrame();
        return;
      }
      var aimed = aim();
      var p = aimed.p;
      var b = aimed.b;
      if (!p) {
        resolve({ok: false, err: hiddenWord()});
      } else if (b && b.outside) {
        resolve({ok: false, err: 'outside the viewport'});
      } else if (b) {
        resolve({ok: false, err: 'covered', blocker: b, x: p.x, y: p.y});
      } else if (aimed.through) {
        resolve({ok: false, err: 'through', why: aimed.through, x: p.x, y: p.y});
      } else if (!lookedAgain && !(Math.abs(p.x - first.x) < 1 && Math.abs(p.y - first.y) < 1)) {
        lookedAgain = true;
        first = p;
        before = clock();
        afterFrame();
      } else {
        if (__WATCH_PRESS__) watchPress(!!aimed.editor);
        // The press takes the focus from another field, whose blur handlers
        // may move the element before the release.
        var had = focused();
        var blurs = !!had && had !== el && !el.contains(had) && had !== document.body &&
          had !== document.documentElement;
        resolve({ok: true, x: p.x, y: p.y, x0: first.x, y0: first.y, submits: submits, blurs: blurs});
      }
    }
    function afterFrame() {
      // Nothing of a page whose scripts are off moves it between frames,
      // nor would a timer or frame callback of this probe ever run there.
      if (scriptless) {
        second();
        return;
      }
      if (hidden) {
        setTimeout(second, 0);
        return;
      }
      var frames = 0;
      var looked = false;
      function look() {
        if (looked) return;
        looked = true;
        clearTimeout(late);
        setTimeout(second, 0);
      }
      // A page may have replaced the frame call with one that throws, or
      // with one that never calls back: the second look then comes after a
      // frame's time, or once no frame has come for a while.
      var late = setTimeout(look, __NO_FRAME_MS__);
      function next() {
        try { requestAnimationFrame(frame); } catch (e) { clearTimeout(late); late = setTimeout(look, 16); }
      }
      function frame() {
        if (looked) return;
        frames++;
        var now = clock();
        var advanced = before !== null && now !== null ? now - before >= 1 : frames >= 2;
        if (advanced || frames >= 4) look();
        else next();
      }
      next();
    }
    afterFrame();
  });
})()
