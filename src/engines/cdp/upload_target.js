(function () {
  // The file input that a file upload to the lettered element fills: the
  // element itself, the control of a label (an "Attach" button that is a
  // label over a hidden input), or the one file input inside it (a drop zone
  // that opens its hidden input on a click). Anything else is answered by
  // as "name count": "div 0" for a <div> that holds no file input. A
  // disabled input is answered as "disabled": a user cannot choose a file
  // there, and the browser leaves it out of the form it sends.
  var el = window.__zqFind(__LETTER__);
  if (!el) return null;
  function isFile(n) { return !!n && n.localName === 'input' && n.type === 'file'; }
  function usable(n) { return n.matches(':disabled') ? 'disabled' : n; }
  if (isFile(el)) return usable(el);
  if (el.localName === 'label' && isFile(el.control)) return usable(el.control);
  var inner = typeof el.querySelectorAll === 'function' ? el.querySelectorAll('input[type=file]') : [];
  if (inner.length === 1) return usable(inner[0]);
  return el.localName + ' ' + inner.length;
})()
