(function () {
  var id = __LETTER__;
  var action = __ACTION__;
  var value = __VALUE__;
  var el = window.__zqFind ? window.__zqFind(id)
                           : document.querySelector('[data-zq="' + CSS.escape(String(id)) + '"]');
  if (!el) return 'notfound';
  function fire(type) { el.dispatchEvent(new Event(type, {bubbles: true})); }
  // A field focused from a script keeps its caret at the start; text typed
  // into it belongs after what it already holds.
  function caretToEnd() {
    try {
      if (typeof el.setSelectionRange === 'function' && typeof el.value === 'string') {
        el.setSelectionRange(el.value.length, el.value.length);
      } else if (el.isContentEditable) {
        var range = document.createRange();
        range.selectNodeContents(el);
        range.collapse(false);
        var selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
      }
    } catch (e) {}
  }
  switch (action) {
    case 'fill': el.focus(); el.value = value; fire('input'); fire('change'); break;
    case 'clear_and_focus': el.focus(); el.value = ''; fire('input'); break;
    case 'focus': el.focus(); break;
    case 'focus_end': el.focus(); caretToEnd(); break;
    case 'select': el.value = value; fire('change'); break;
    case 'check': el.checked = value; fire('change'); break;
  }
  return 'ok';
})()
