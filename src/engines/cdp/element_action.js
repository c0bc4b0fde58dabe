(function () {
__NATIVE_PROMISE__
__SCRIPTS_OFF__
  var id = __LETTER__;
  var action = __ACTION__;
  var value = __VALUE__;
  var el = window.__zqFind ? window.__zqFind(id) : (function () {
    var marked = document.querySelectorAll('[data-zq]');
    for (var i = 0; i < marked.length; i++) {
      if (marked[i].getAttribute('data-zq') === String(id)) return marked[i];
    }
    return null;
  })();
  // The read of a box after the press that set it goes to the box the press
  // was for, as it stood then: the press may have taken the lettered
  // element out of the page (a picker drawn anew).
  var pending = null;
  if (action === 'check_after') {
    pending = window.__zqCheck || null;
    window.__zqCheck = null;
    if (!pending) return 'ok';
    el = pending.el;
  }
  if (!el) return 'notfound';
  // The element named, before it gives way to the control it stands for.
  var named0 = el;
  var view = (el.ownerDocument && el.ownerDocument.defaultView) || window;
__NATIVE_CLASSES__
  var classes = nativeClasses(view);
  // A label stands for its control, as a click on it does: a styled checkbox
  // is often a hidden input that only its label shows.
  // A label whose `for` names an element no label can hold (a box drawn with
  // role=checkbox) stands for the element it names all the same.
  if (classes.HTMLLabelElement && el instanceof classes.HTMLLabelElement) {
    var scope = typeof el.getRootNode === 'function' ? el.getRootNode() : el.ownerDocument;
    var named = el.htmlFor && scope && typeof scope.getElementById === 'function' ?
      scope.getElementById(el.htmlFor) : null;
    if (el.control) el = el.control;
    else if (named && named.hasAttribute('aria-checked')) el = named;
  } else if (action === 'check' && typeof el.closest === 'function' && !el.hasAttribute('aria-checked')) {
    // So does one that holds the words a box is set by (a shipping option
    // drawn as a card, its title inside the card's label).
    var holder = el.closest('label');
    var boxOf = holder && holder.control;
    if (boxOf && (boxOf.type === 'checkbox' || boxOf.type === 'radio')) el = boxOf;
    else el = boxAround(el) || el;
  }
  // Typing after a press on an element that takes no text (a select's box
  // whose filter field takes the focus only from a press) goes where the
  // press put the focus, inside the element or not, where that takes text;
  // where it does not, that is answered, and the focus is left alone.
  if ((action === 'focus_end' || action === 'clear_and_focus') && value === 'pressed') {
    var pressedTo = focused();
    if (!pressedTo || !takesText(pressedTo)) return {press: pressedTo ? pressedTo.localName : ''};
    if (pressedTo !== el) {
      el = pressedTo;
      view = (el.ownerDocument && el.ownerDocument.defaultView) || window;
      classes = nativeClasses(view);
    }
  }
  // A control of its own, whose words belong to it and not to a box around it.
  function ownControl(n) {
    if (/^(a|button|input|select|textarea)$/.test(n.localName) && (n.localName !== 'a' || n.hasAttribute('href')))
      return true;
    return /^(button|link|option|tab|menuitem|textbox|searchbox|combobox|slider|spinbutton)$/.test(
      (n.getAttribute('role') || '').toLowerCase());
  }
  // The box drawn around words (a component's checkbox: a role=checkbox
  // element holding its label's span), so long as no control of its own
  // lies between them; null where none is.
  function boxAround(n) {
    for (var up = n; up && up.nodeType === 1; up = up.parentElement || (up.parentNode && up.parentNode.host)) {
      if (up !== n && up.hasAttribute('aria-checked') &&
          /^(checkbox|switch|radio|menuitemcheckbox|menuitemradio)$/.test((up.getAttribute('role') || '').toLowerCase()))
        return up;
      if (up !== n && up.localName.indexOf('-') > 0 && typeof up.checked === 'boolean') return up;
      if (ownControl(up) || up.localName === 'label' || up.localName === 'body') return null;
    }
    return null;
  }
  // The input event of typing crosses shadow roots (a component's host hears
  // its inner field's); the change event does not.
  function fire(type) {
    el.dispatchEvent(new classes.Event(type, {bubbles: true, composed: type === 'input'}));
  }
  // The class of a text field or select (the browser's, which for an element
  // in a frame is the frame's); none for an editable region of markup.
  var fieldClass = null;
  ['HTMLInputElement', 'HTMLTextAreaElement', 'HTMLSelectElement'].forEach(function (name) {
    if (!fieldClass && classes[name] && el instanceof classes[name]) fieldClass = classes[name];
  });
  // An element with an EditContext (a code editor's input) takes text as the
  // editor keeps it, in its own model: only what is typed or inserted
  // reaches it, and the browser's selection of its markup is not its own.
  var edited = !fieldClass && !!el.editContext;
  var editable = !fieldClass && !edited && el.isContentEditable === true;
  // Frameworks that keep a field's value in their own state watch writes to
  // the element's own `value` and take a value written there as one they set
  // themselves; the input event that follows then looks like no change, and
  // the field snaps back. The setter of the element's class is what typing
  // uses, so the value is written through it.
  function setValue(v) {
    var d = fieldClass ? Object.getOwnPropertyDescriptor(fieldClass.prototype, 'value') : null;
    if (d && d.set) d.set.call(el, v);
    else el.value = v;
  }
  function selectContents() {
    var range = el.ownerDocument.createRange();
    range.selectNodeContents(el);
    var selection = view.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  }
  // An editable region takes its new text as typing gives it: its contents
  // are selected here, and the engine's text insertion (a Backspace for no
  // text) replaces them. Editors that keep their own model of the text take
  // their edits from the beforeinput events of such input; a script's edit
  // sends none, and the editor's next render would undo it.
  // An editor that has just been given the focus may put its own caret back
  // a frame later (at the start), and the text would go in front of the old
  // one: the engine selects again once it has (window.__zqEditing).
  var fresh = false;
  function selectForEdit() {
    selectContents();
    rememberTarget();
    window.__zqEditing = fresh ? el : null;
    // A fill looks at the region once the text went in (region_text.js): an
    // editor that kept a selection of its own replaced only that, and a date
    // segment takes a Backspace as one digit off. Whether it gave a number
    // tells a spin button's emptying (the number goes) from a digit taken off.
    var into = focused();
    window.__zqRegion = action === 'fill' && holdsFocus(into) ?
      {el: el, valued: el.hasAttribute('aria-valuenow')} : null;
    return {edit: true, fresh: fresh, picker: pickerOpen()};
  }
  // A text field whose own text nobody sees (transparent, or in a layer of
  // no opacity) stands in for an editor that draws its text elsewhere (a code
  // editor's hidden textarea): it holds a line of the document, or nothing,
  // and a value written there replaces only that. Its contents are chosen as
  // a user chooses them, by the select-all key, which the editor maps to its
  // whole document and a plain field to its own value, and the engine's text
  // insertion replaces them.
  function transparent(c) { return c === 'transparent' || /^rgba\(.*,\s*0\)$/.test(c); }
  function drawsNoText() {
    if (!fieldClass || fieldClass === classes.HTMLSelectElement) return false;
    var st = view.getComputedStyle(el);
    if (transparent(st.webkitTextFillColor || st.color)) return true;
    for (var n = el; n && n.nodeType === 1; n = n.parentNode && n.parentNode.host ? n.parentNode.host : n.parentNode) {
      if (view.getComputedStyle(n).opacity === '0') return true;
    }
    return false;
  }
  // An editor's EditContext element is such a stand-in too: only the
  // editor's own keys choose its whole text.
  function selectByKeys() {
    rememberTarget(true);
    return {edit: true, selectAll: true, picker: pickerOpen()};
  }
  // A field focused from a script has its caret at the start; text typed
  // into it belongs after what it already holds.
  function caretToEnd() {
    try {
      if (typeof el.setSelectionRange === 'function' && typeof el.value === 'string') {
        el.setSelectionRange(el.value.length, el.value.length);
      } else if (el.isContentEditable) {
        var range = el.ownerDocument.createRange();
        range.selectNodeContents(el);
        range.collapse(false);
        var selection = view.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
      }
    } catch (e) {}
  }
  // Typed at words inside the editing host (edit_host.js), the caret goes
  // where a click on them puts it, in the host as it is drawn now; answers
  // whether it went there.
  function caretAtWords() {
    var at = window.__zqCaretAt;
    window.__zqCaretAt = null;
    if (!at || at.el !== el || !editable) return false;
    try {
      var box = el.getBoundingClientRect();
      var x = box.left + at.dx;
      var y = box.top + at.dy;
      var doc = el.ownerDocument;
      var range = null;
      if (typeof doc.caretRangeFromPoint === 'function') {
        range = doc.caretRangeFromPoint(x, y);
      } else if (typeof doc.caretPositionFromPoint === 'function') {
        var p = doc.caretPositionFromPoint(x, y);
        if (p) {
          range = doc.createRange();
          range.setStart(p.offsetNode, p.offset);
        }
      }
      if (!range || !el.contains(range.startContainer)) return false;
      range.collapse(true);
      var selection = view.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      return true;
    } catch (e) {
      return false;
    }
  }
  // The most a text field takes (its maxlength), 0 for no limit.
  function limit() {
    return fieldClass && fieldClass !== classes.HTMLSelectElement && el.maxLength > 0 ? el.maxLength : 0;
  }
  // Whether a picker of another field is open (a colour or date field's,
  // opened by a press on it): the browser hands it every key until it
  // closes, and the text would go there.
  function pickerOpen() {
    try {
      var open = el.ownerDocument.querySelector('input:open');
      return !!open && open !== el;
    } catch (e) {
      return false;
    }
  }
  // How many more UTF-16 units the field takes (what a selection holds is
  // typed over), or null for no limit.
  function room() {
    var most = limit();
    if (!most || typeof el.value !== 'string') return null;
    var chosen = 0;
    try {
      if (typeof el.selectionStart === 'number') chosen = el.selectionEnd - el.selectionStart;
    } catch (e) {}
    return Math.max(0, most - el.value.length + chosen);
  }
  // A date or time field takes typed text only as keys, part by part; an
  // insertion of text reaches none of its parts. Its type, else null.
  function keyed() {
    var t = fieldClass && fieldClass === classes.HTMLInputElement ? el.type : '';
    return t === 'date' || t === 'time' || t === 'datetime-local' || t === 'month' ||
      t === 'week' ? t : null;
  }
  // For the check that the input was taken: the element about to be typed
  // into (the focused one: a page may hand the focus on), what it held, and
  // whether it held anything else once the page had heard a key's input
  // (the page's own handlers ran first). A tag field that takes the text
  // and empties itself took it; a filter that puts the old value back at
  // every key did not.
  // A field that stands in for an editor (`standIn`) says nothing by its own
  // value: the editor took the text if it drew anything anew once the field
  // had it (watched from the input event's start, before the page's own
  // handlers, so that the select-all key's own drawing does not count).
  // An EditContext element hears no input event (for inserted text not even
  // a beforeinput), and its editor may draw in the element itself: the editor
  // took the text if it drew anything anew once the watch was armed, which
  // the engine does (`arm`) after the keys it sends first (select-all, the
  // end of the document), and is done at once where none go first.
  // What the text fields of the document hold before the keys, field and
  // text in turn: a field the page moves the keys to (a grid's editor that
  // opens at the first key) took them if it came to hold the text.
  function fieldsHeld(doc) {
    var out = [];
    try {
      var all = doc.querySelectorAll('input, textarea, [contenteditable]');
      for (var i = 0; i < all.length && i < 500; i++) {
        var f = all[i];
        out.push(f, typeof f.value === 'string' && /^(input|textarea)$/.test(f.localName) ? f.value :
          f.textContent);
      }
    } catch (e) {}
    return out;
  }
  function rememberTarget(standIn) {
    var last = window.__zqTyped;
    if (last && last.stop) last.stop();
    var t = focused();
    if (!t) {
      window.__zqTyped = null;
      return;
    }
    var context = t.editContext || null;
    function held() { return typeof t.value === 'string' ? t.value : t.textContent; }
    var typed = {el: t, before: held(), seen: false, stop: null, fields: fieldsHeld(t.ownerDocument)};
    function heard() { if (held() !== typed.before) typed.seen = true; }
    var watcher = null;
    function redrawn(records) {
      for (var i = 0; i < records.length; i++) {
        if (context || !t.contains(records[i].target)) typed.seen = true;
      }
    }
    function arm() {
      if (watcher || typeof view.MutationObserver !== 'function') return;
      watcher = new view.MutationObserver(redrawn);
      watcher.observe(t.ownerDocument, {subtree: true, childList: true, characterData: true});
    }
    try {
      var doc = t.ownerDocument;
      doc.addEventListener('input', heard);
      if (context && standIn) typed.arm = arm;
      else if (context) arm();
      else if (standIn) doc.addEventListener('input', arm, true);
      typed.stop = function () {
        doc.removeEventListener('input', heard);
        doc.removeEventListener('input', arm, true);
        if (watcher) watcher.disconnect();
      };
    } catch (e) {}
    window.__zqTyped = typed;
  }
  // Only a field, an editable region or a custom element with a value of its
  // own takes a value: on any other element the write changes nothing the
  // page shows, and the fill would be reported done.
  // A file input takes files only (upload_file): a script may not write its value.
  // A box's or button's value is what the form sends for it, which no typing
  // writes: written there, the text would go out in place of the page's own.
  var inputType = !!fieldClass && fieldClass === classes.HTMLInputElement ? el.type : '';
  var noText = /^(checkbox|radio|submit|reset|button|image|file)$/.test(inputType);
  // A slider, colour field or select holds one of its own values, set by
  // choosing: it takes no typed text (the browser would put the text into
  // the last field that took some), and is never emptied for it.
  var chosen = inputType === 'range' || inputType === 'color' ||
    (!!fieldClass && fieldClass === classes.HTMLSelectElement);
  var untyped = noText || chosen ? (inputType ? 'input type=' + inputType : el.localName) : null;
  // A button, and what a page draws to be pressed or chosen from (a select's
  // trigger, a switch, a slider), hear typed keys as presses: each blank
  // would press it, each letter pick an option.
  var pressedRole = (el.getAttribute('role') || '').toLowerCase();
  if (!untyped && !editable && (el.localName === 'button' ||
      /^(button|checkbox|radio|switch|slider|option|menuitem|menuitemcheckbox|menuitemradio|tab)$/.test(pressedRole))) {
    untyped = el.localName + (pressedRole ? ' role=' + pressedRole : '');
  }
  var takesValue = (!!fieldClass && !noText) || editable || edited ||
    (el.localName.indexOf('-') > 0 && 'value' in el);
  // The state a box or switch shows: a checkbox's or radio's own, else the
  // one its aria-checked attribute tells; null when it shows none.
  var box = !!fieldClass && fieldClass === classes.HTMLInputElement &&
    (el.type === 'checkbox' || el.type === 'radio');
__ARIA_CHECKED__
  // A custom element's box tells its state by its own checked property (its
  // inner input is the component's own), as the snapshot reads it.
  var customBox = !fieldClass && el.localName.indexOf('-') > 0 && typeof el.checked === 'boolean';
  function shownChecked() {
    return checkedOf(el);
  }
  function checkedOf(n) {
    return box || customBox ? n.checked : ariaChecked(n);
  }
  // A page that draws its picker anew on each choice (a section rendered
  // again whole) takes the clicked box out of the document, and the one in
  // its place shows the choice. That one is told by what the box was: its
  // tag, role and words, inside what is left of where it stood, and not one
  // of the look-alikes that were there before the click.
  function lookAlikes(within, like) {
    var found = [];
    var all = within.querySelectorAll(like.tag);
    for (var i = 0; i < all.length; i++) {
      var n = all[i];
      if ((n.getAttribute('role') || '') === like.role && wordsOf(n) === like.words) found.push(n);
    }
    return found;
  }
  function wordsOf(n) {
    return (n.getAttribute('aria-label') || n.textContent || '').replace(/\s+/g, ' ').trim();
  }
  function drawnPlace() {
    var like = {tag: el.localName, role: el.getAttribute('role') || '', words: wordsOf(el)};
    var holders = [];
    for (var n = el.parentNode; n; n = n.parentNode) holders.push(n);
    var root = holders.length ? holders[holders.length - 1] : null;
    return {like: like, holders: holders,
      before: root && typeof root.querySelectorAll === 'function' ? lookAlikes(root, like) : []};
  }
  // The state shown after the click: the box's own, or its successor's;
  // undefined where the page took it away and nothing soundly takes its place.
  function shownAfter(place) {
    if (el.isConnected !== false) return shownChecked();
    for (var i = 0; i < place.holders.length; i++) {
      var holder = place.holders[i];
      if (!holder.isConnected || typeof holder.querySelectorAll !== 'function') continue;
      var successors = lookAlikes(holder, place.like).filter(function (n) {
        return place.before.indexOf(n) < 0;
      });
      return successors.length === 1 ? checkedOf(successors[0]) : undefined;
    }
    return undefined;
  }
__DEEP_FOCUS__
  // Read as the snapshot reads it, its other helpers kept to themselves.
  var choosesFromList = (function () {
__SHOWN_TEXT__
    return choosesFromList;
  })();
  // Whether the element or something inside it holds the focus.
  function holdsFocus(a) {
    for (var n = a; n; n = n.assignedSlot || n.parentNode || n.host) if (n === el) return true;
    return false;
  }
  var disabled = typeof el.matches === 'function' && el.matches(':disabled');
__INERT_CHECK__
__SHADOW_MODAL__
  var shut = action === 'focus' || action === 'check_after' ? '' : isInert(el);
  if (shut) return {inert: shut};
  // The focus moved as a user's press moves it. In a page whose window does
  // not hold the browser's focus (nothing pressed in it yet) the browser
  // moves it without a word: the field left hears no blur and the one taken
  // no focus, and checks that run on blur (an email field's hint, a form
  // that enables its button) never run. They are told, as a user's press
  // would tell them.
  function focusAsUser(target, options) {
    var doc = target.ownerDocument;
    var before = doc.activeElement;
    target.focus(options);
    var now = doc.activeElement;
    if (now === before || now !== target || (typeof doc.hasFocus === 'function' && doc.hasFocus())) return;
    var Focus = classes.FocusEvent || classes.Event;
    if (before && before !== doc.body && before !== doc.documentElement) {
      before.dispatchEvent(new Focus('blur', {relatedTarget: target}));
      before.dispatchEvent(new Focus('focusout', {bubbles: true, composed: true, relatedTarget: target}));
    }
    target.dispatchEvent(new Focus('focus', {relatedTarget: before}));
    target.dispatchEvent(new Focus('focusin', {bubbles: true, composed: true, relatedTarget: before}));
  }
  // Text typed after a focus that went nowhere would land in the field that
  // had it before: the typing is refused instead. A page that moves the focus
  // on (to a field of its own) is followed.
  // Gives the element the focus, as a user's press does (`asUser`) or as a
  // script does; answers whether it took it at all, even for a moment (a
  // page may hand it on, or take it straight back). A trap may keep it
  // before it arrives: the field that has it is left towards the element,
  // and the page focuses that field again as it is left (Radix's dialogs),
  // which cancels the move; that counts as taken, and taken back.
  function focusWatched(asUser) {
    var got = false;
    function took() { got = true; }
    function leaving(e) { if (e.relatedTarget && holdsFocus(e.relatedTarget)) got = true; }
    var doc = el.ownerDocument;
    el.addEventListener('focusin', took);
    doc.addEventListener('focusout', leaving, true);
    try {
      if (asUser) focusAsUser(el);
      else el.focus();
    } finally {
      el.removeEventListener('focusin', took);
      doc.removeEventListener('focusout', leaving, true);
    }
    return got;
  }
  function focusOrRefuse() {
    if (disabled) return {disabled: true};
    if (fieldClass && el.readOnly === true) return {readonly: true};
    var prior = focused();
    fresh = !holdsFocus(prior);
    // Typing's own keys give the page the browser's focus, and with it the
    // focus event: only a fill is told here.
    var got = focusWatched(action === 'fill');
    var now = focused();
    // A page that moves the focus on to something that takes no text (a
    // dialog open over the element keeps the focus in itself) would have the
    // text typed nowhere, or into the element behind its back. One that
    // takes it straight back to where it was (a dialog that traps the focus
    // in its own field) keeps the element from the user altogether.
    var away = !holdsFocus(now) && (got || now !== prior) && (!takesText(now) || (got && now === prior));
    if (away) return {elsewhere: now ? now.localName : ''};
    if (now === prior && !holdsFocus(now)) return {nofocus: true};
    // Keys typed into an element that takes no focus of its own go where
    // the focus is inside it: a field it handed the focus to takes them,
    // but a button there (a dialog's Delete) would be pressed by a line break.
    if (action !== 'fill' && now !== el && holdsFocus(now) && !takesText(now))
      return {focusinside: now.localName};
    return null;
  }
  // Gives the field the focus as a user's press does. A page that takes it
  // straight back (a dialog over the field that traps the focus) keeps the
  // field from any user: nothing is written behind the dialog's back.
  function trapped() {
    var before = focused();
    var reached = focusWatched(true);
    var taken = focused();
    return reached && taken === before && !holdsFocus(taken) ? {elsewhere: taken ? taken.localName : ''} : null;
  }
  // An element that takes no text and kept the focus it was given (a
  // select's box, whose filter field a press focuses) is pressed first, as
  // a user presses a field before typing: {press: tag}. Not one that held
  // the focus already, nor after that press.
  function unpressed(heldBefore) {
    if (value !== null || heldBefore || takesValue) return null;
    var now = focused();
    return now && !takesText(now) ? {press: now.localName} : null;
  }
  // The tag of the focused element where it takes no text (keys sent there
  // go nowhere a field shows), else null.
  function noTextFocused() {
    if (takesValue) return null;
    var now = focused();
    return now && !takesText(now) ? now.localName : null;
  }
  function takesText(n) {
    if (!n) return false;
    if (n.isContentEditable === true || n.editContext) return true;
    var role = typeof n.getAttribute === 'function' ? n.getAttribute('role') : null;
    if (role === 'textbox' || role === 'searchbox' || role === 'combobox' || role === 'spinbutton') return true;
    var v = n.ownerDocument && n.ownerDocument.defaultView;
    if (!v) return false;
    var c = v === view ? classes : nativeClasses(v);
    if (c.HTMLTextAreaElement && n instanceof c.HTMLTextAreaElement) return true;
    if (!(c.HTMLInputElement && n instanceof c.HTMLInputElement)) return false;
    return !/^(button|submit|reset|image|checkbox|radio|file|range|color|hidden)$/.test(n.type);
  }
  // Why no user could choose `value` from the select: no option holds it
  // (the values on offer are answered), or the page disabled it (a size sold
  // out, or its whole group); null where one could.
  function refusedChoice() {
    var options = [];
    var held = false;
    var offered = false;
    for (var i = 0; i < el.options.length; i++) {
      var option = el.options[i];
      options.push(String(option.value));
      if (option.value !== value) continue;
      held = true;
      if (!option.matches(':disabled')) offered = true;
    }
    if (!held) return {options: options};
    return offered ? null : {optionDisabled: true};
  }
  // A select whose page does not keep the choice (a plan only sales may
  // pick, a controlled select that turns it down or ignores it) holds
  // another value as the change is handled, or a task or so later: that is
  // answered, not the choice asked for.
  function choiceKept() {
    var now = function () { return el.value !== value ? {putback: el.value} : null; };
    if (now()) return now();
    // No handler of a page whose scripts are off runs to put it back.
    if (scriptsOff()) return 'ok';
    return new Promise(function (resolve) {
      var done = false;
      var end = function (answer) {
        if (!done) resolve(answer);
        done = true;
      };
      setTimeout(function () {
        if (now()) return end(now());
        // After the next frame's callbacks, or a while where none comes (a
        // page out of view).
        var last = function () { end(now() || 'ok'); };
        if (el.ownerDocument.visibilityState !== 'hidden') {
          view.requestAnimationFrame(function () { setTimeout(last, 0); });
        }
        setTimeout(last, 100);
      }, 0);
    });
  }
  switch (action) {
    case 'fill':
      window.__zqRegion = null;
      if (!takesValue) return {cannot: noText ? 'input type=' + inputType : el.localName};
      if (edited) return focusOrRefuse() || selectByKeys();
      if (editable) return focusOrRefuse() || selectForEdit();
      if (!untyped && drawsNoText()) return focusOrRefuse() || selectByKeys();
      if (disabled) return {disabled: true};
      // A read-only field (a date picker's, whose calendar sets it) takes
      // nothing a user types, and its widget would not hear of a script's value.
      if (fieldClass && el.readOnly === true) return {readonly: true};
      var trap = trapped();
      if (trap) return trap;
      // A field that turns the value down (a date field given 12/16/2026,
      // a number field given text) is left empty: it gets its old value
      // back and the fill is answered as refused, not done.
      var old = el.value;
      // A slider or colour field always holds one of its values: none is
      // there to empty it to.
      if ((inputType === 'range' || inputType === 'color') && value === '') return {refused: inputType};
      // A select is set only to what a user could choose from it.
      if (fieldClass === classes.HTMLSelectElement) {
        var refusedOption = refusedChoice();
        if (refusedOption) return refusedOption;
      }
      // More than the field takes (its maxlength) is more than a user could
      // enter there: nothing is written.
      var most = limit();
      if (most > 0 && value.length > most) return {toolong: most};
      setValue(value);
      var written = el.value;
      // A colour field puts anything but #rrggbb to black: what it shows then
      // is not what was asked for.
      var bent = !!fieldClass && fieldClass === classes.HTMLInputElement && el.type === 'color' &&
        written !== value.toLowerCase();
      // A slider given words (not a number) goes to its middle, which no
      // drag to those words gives.
      if (inputType === 'range' && !(value.trim() !== '' && isFinite(Number(value)))) bent = true;
      if (value !== '' && (written === '' || bent) && fieldClass) {
        setValue(old);
        return {refused: el.type || el.localName};
      }
      // A slider puts a number past its ends or between its steps to the
      // nearest one it holds: the caller asked for another value than the
      // one it would be told was filled.
      if (inputType === 'range' && Number(written) !== Number(value)) {
        setValue(old);
        return {offscale: {min: String(el.min || '0'), max: String(el.max || '100'),
          step: String(el.step || '1'), nearest: String(written)}};
      }
      fire('input');
      // A page that keeps the value in its own state and turns this one down
      // (a ZIP code field given letters) puts its old value back as the input
      // event is handled. A field that formats what it is given (a phone
      // number's brackets, a code in capitals) may show the very text it
      // held before: the same letters and digits are the value taken.
      var bare = function (s) {
        s = String(s);
        if (typeof s.normalize === 'function') s = s.normalize('NFKC');
        return s.toLowerCase().replace(/[^\p{L}\p{N}]/gu, '');
      };
      var putBack = function () {
        return fieldClass && written !== old && el.value === old &&
          (bare(old) === '' || bare(old) !== bare(written));
      };
      if (putBack()) return {reverted: 'input'};
      fire('change');
      if (fieldClass === classes.HTMLSelectElement) return choiceKept();
      // Or as it handles the change (a field that puts its old text back
      // once the edit is done), judged the same way. A quantity stepper
      // clamps to its own limits there: a number field holding another
      // number than the one written holds what the page chose, not the value.
      if (putBack()) return {reverted: 'change'};
      if (inputType === 'number' && el.value !== written &&
          (el.value === '' || Number(el.value) !== Number(written))) return {changed: el.value};
      // A combobox takes a choice from its list, not the text alone: the
      // engine goes on to choose (or, for no text, to clear the choice). So
      // does a field that opened the list it names as the text came in.
      if (choosesFromList(el)) return {combobox: true};
      break;
    case 'clear_and_focus':
      // A date or time field that has the focus keeps it on the part last
      // typed into: the engine steps back to its first part before the keys.
      // Taking the focus away and back would do it too, but a grid's date
      // editor or a field that saves on blur ends the edit as it goes.
      var rewind = !!keyed() && holdsFocus(focused());
      if (untyped) return {cannot: untyped};
      var hadFocus = holdsFocus(focused());
      var unfocused = focusOrRefuse();
      if (unfocused) return unfocused;
      var pressFirst = unpressed(hadFocus);
      if (pressFirst) return pressFirst;
      if (edited) return selectByKeys();
      if (editable) { window.__zqCaretAt = null; return selectForEdit(); }
      if (drawsNoText()) return selectByKeys();
      // A widget that takes the keys itself (a date field's container) has
      // no value to empty: one written there would be a property of the
      // script's own, which no key changes.
      if (fieldClass || 'value' in el) { setValue(''); fire('input'); }
      rememberTarget();
      return {ok: true, keys: keyed(), room: room(), picker: pickerOpen(), rewind: rewind,
        notext: noTextFocused()};
    case 'focus': focusAsUser(el); break;
    case 'focus_end':
      if (untyped) return {cannot: untyped};
      // A field that has the focus already keeps its caret and selection (an
      // agent pressed Home, or selected a word to type over): text goes there.
      var kept = holdsFocus(focused()) && value !== 'pressed';
      var refused = focusOrRefuse();
      if (refused) return refused;
      var pressNow = unpressed(kept);
      if (pressNow) return pressNow;
      var placed = caretAtWords();
      if (!kept && !placed) caretToEnd();
      rememberTarget(edited && !kept);
      // An editor given the focus here may put its own caret back as it
      // takes the focus in (CodeMirror at the start): the engine then goes to
      // the end by its key.
      return {ok: true, keys: keyed(), room: room(), picker: pickerOpen(),
        endAgain: !kept && !placed && (edited || editable), notext: noTextFocused(),
        moved: value === 'pressed'};
    case 'select':
      // A value no option holds would leave the select with nothing chosen:
      // the values on offer are answered instead and nothing changes.
      var select = !!fieldClass && fieldClass === classes.HTMLSelectElement;
      // A list the page draws itself (a button or field with a popup of
      // options) has no options to set: it is chosen from by clicks.
      if (!select) {
        var role = el.getAttribute('role');
        return {notselect: el.localName + (role ? ' role=' + role : '')};
      }
      if (disabled) return {disabled: true};
      var unchoosable = refusedChoice() || trapped();
      if (unchoosable) return unchoosable;
      setValue(value);
      // As a user's choice: the page hears input, then change.
      fire('input');
      fire('change');
      return choiceKept();
    case 'check':
      var before = shownChecked();
      if (before === null) return {cannot: el.localName};
      if (before === value) break;
      // Nothing a user does unchecks a radio: it is set as asked.
      if (box && el.type === 'radio' && !value) { el.checked = false; fire('change'); break; }
      // Where a press on the element named reaches the box, the engine
      // presses it as a user does (a widget may act on pointerdown, or
      // ignore a click no user gave), and then reads the box again.
      if (pressReaches()) {
        window.__zqCheck = {el: el, place: box ? null : drawnPlace()};
        return {press: true};
      }
      // A click, as a user gives it: frameworks follow a box through its
      // click (the change event alone leaves their state behind, and the
      // next render puts the old state back), and a switch only has a click
      // handler. A box the page keeps as it was (disabled, or its handler
      // refused) is answered, not reported done.
      // A user's press gives the box the focus first: the field that had it
      // hears its blur (a form library marks it touched), and the next key
      // goes to the box.
      try { focusAsUser(el, {preventScroll: true}); } catch (e) {}
      var place = box ? null : drawnPlace();
      // An SVG toggle has no click method of its own: it gets the event.
      if (typeof el.click === 'function') el.click();
      else el.dispatchEvent(new classes.MouseEvent('click', {bubbles: true, cancelable: true}));
      if (box && el.checked === value) break;
      return readBack(place);
    case 'check_after':
      return readBack(pending.place);
  }
  return 'ok';
  // Whether the box is set as asked once the page has handled the click:
  // 'ok', else {kept: the state it shows}.
  function readBack(place) {
    // A box the page draws shows its new state once the page has handled
    // the click, which a framework may put off to a microtask or a timer:
    // it is read again for a little while, and one that stays as it was
    // is answered. So is a native box whose page takes its click over (a
    // component's toggle cancels it, and the browser puts the box back,
    // then sets the state itself as it draws anew).
    // A page whose scripts are off has handled it already, or never will.
    var once = scriptsOff();
    return new Promise(function (resolve) {
      var looks = 0;
      (function look() {
        var now = box ? (el.isConnected ? el.checked : undefined) : shownAfter(place);
        if (now === value || now === null) resolve('ok');
        // The click reached the element; with nothing in its place, no
        // state is left to say the page turned it down.
        else if (++looks > 8 || once) resolve(now === undefined ? 'ok' : {kept: now});
        else setTimeout(look, looks === 1 ? 0 : 20);
      })();
    });
  }
  // Whether a press on the element named lands on the box: the box itself,
  // a label of it, or words inside either (not a link or button of their
  // own). A disabled box is clicked by script, whose press it ignores, and
  // answered as kept; a label that names a drawn box (no control of its)
  // takes no press for it.
  function pressReaches() {
    if (disabled || (el.getAttribute('aria-disabled') || '') === 'true') return false;
    if (named0 === el) return true;
    if (named0.localName === 'label') return named0.control === el;
    if (ownControl(named0)) return false;
    var around = typeof named0.closest === 'function' ? named0.closest('label') : null;
    if (around && around.control === el) return true;
    for (var n = named0; n; n = n.parentElement || (n.parentNode && n.parentNode.host)) if (n === el) return true;
    return false;
  }
})()
