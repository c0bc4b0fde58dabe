(function () {
  // Where typed text went that the element typed into did not take:
  // {took: true} where a text field of the page took it (the one that holds
  // the focus now, or one that came to hold the text: a grid's editor that
  // opens at the first key and takes the keys after it); else {away: tag}
  // where the focus is no longer in the element (the page gave it to
  // something else as the keys began); else null.
  var text = __TEXT__;
  var letter = __LETTER__;
__DEEP_FOCUS__
  var typed = window.__zqTyped;
  function bare(s) { return String(s).replace(/[\r\n\t]/g, ''); }
  var wanted = bare(text);
  function held(n) {
    if (!n || n.nodeType !== 1) return null;
    if (typeof n.value === 'string' && /^(input|textarea)$/.test(n.localName)) return n.value;
    return n.isContentEditable === true ? n.textContent : null;
  }
  // What the field held before the keys, where it was there then.
  function before(n) {
    var fields = typed && typed.fields;
    if (!fields) return null;
    for (var i = 0; i + 1 < fields.length; i += 2) if (fields[i] === n) return fields[i + 1];
    return null;
  }
  function took(n) {
    var now = held(n);
    if (now === null || bare(now).indexOf(wanted) < 0) return false;
    var was = before(n);
    return was === null || bare(was).indexOf(wanted) < 0;
  }
  var now = focused();
  if (wanted !== '') {
    if (took(now)) return {took: true};
    var doc = typed && typed.el && typed.el.ownerDocument;
    if (doc && typeof doc.querySelectorAll === 'function') {
      var all = doc.querySelectorAll('input, textarea, [contenteditable]');
      for (var i = 0; i < all.length && i < 500; i++) if (took(all[i])) return {took: true};
    }
  }
  // A frame's document stands inside the frame's element.
  function frameOf(n) {
    try {
      return n.nodeType === 9 && n.defaultView ? n.defaultView.frameElement : null;
    } catch (e) {
      return null;
    }
  }
  var el = window.__zqFind ? window.__zqFind(letter) : null;
  if (!el) return null;
  for (var n = now; n; n = n.assignedSlot || n.parentNode || n.host || frameOf(n)) if (n === el) return null;
  return {away: now ? now.localName : 'nothing'};
})()
