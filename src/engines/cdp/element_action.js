(function () {
  var id = __LETTER__;
  var action = __ACTION__;
  var value = __VALUE__;
  var el = window.__zqFind ? window.__zqFind(id)
                           : document.querySelector('[data-zq="' + CSS.escape(String(id)) + '"]');
  if (!el) return 'notfound';
  function fire(type) { el.dispatchEvent(new Event(type, {bubbles: true})); }
  switch (action) {
    case 'fill': el.focus(); el.value = value; fire('input'); fire('change'); break;
    case 'clear_and_focus': el.focus(); el.value = ''; fire('input'); break;
    case 'focus': el.focus(); break;
    case 'select': el.value = value; fire('change'); break;
    case 'check': el.checked = value; fire('change'); break;
  }
  return 'ok';
})()
