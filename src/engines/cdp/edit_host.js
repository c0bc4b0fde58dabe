(function () {
  // Typing at words inside an editor's editing host (a paragraph of a rich
  // text editor) goes to the host, which is what takes the focus and the
  // keys: the letter the host answers to, given it where it has none, and
  // the point a click on the words would put the caret at, kept for the
  // focusing (window.__zqCaretAt, relative to the host's box). The editor
  // may have drawn the paragraph anew since it was looked up; the host and
  // point the look-up kept stand for it then. Null for any other element.
  var letter = __LETTER__;
  var el = window.__zqFind ? window.__zqFind(letter) : null;
  var kept = window.__zqEditHost;
  var host = null;
  var dx = 0;
  var dy = 0;
  if (el && el.isContentEditable === true && el.parentElement &&
      el.parentElement.isContentEditable === true) {
    host = el;
    while (host.parentElement && host.parentElement.isContentEditable === true) host = host.parentElement;
    var at = el.getBoundingClientRect();
    var from = host.getBoundingClientRect();
    dx = at.left + at.width / 2 - from.left;
    dy = at.top + at.height / 2 - from.top;
  } else if (!el && kept && kept.letter === letter && kept.host && kept.host.isConnected &&
      kept.host.isContentEditable === true) {
    host = kept.host;
    dx = kept.dx;
    dy = kept.dy;
  }
  if (!host) return null;
  window.__zqCaretAt = {el: host, dx: dx, dy: dy};
  var own = host.getAttribute('data-zq');
  if (own && /^[a-z]$/.test(own) && window.__zqFind(own) === host) return own;
  if (el) el.removeAttribute('data-zq');
  host.setAttribute('data-zq', letter);
  if (!window.__zqGiven) window.__zqGiven = Object.create(null);
  window.__zqGiven[letter] = typeof WeakRef === 'function' ? new WeakRef(host) : host;
  return letter;
})()
