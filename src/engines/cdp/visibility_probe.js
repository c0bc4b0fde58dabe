(function () {
  var el = window.__zqFind(__LETTER__);
  if (!el) return window.__zqLeft() ? 'unnamed' : window.__zqUngiven(__LETTER__) ? 'ungiven' : 'notfound';
  try {
    // A box the browser measures but does not show (a closed <details>'
    // content) is none.
    function shown(of) {
      var b = seenBox(of);
      return b.width > 0 && b.height > 0 &&
        !(typeof of.checkVisibility === 'function' && !of.checkVisibility());
    }
__CLIPPED_AWAY__
    if (shown(el)) return collapsedInto(el) === null ? true : 'collapsed';
    // A box hidden away behind the label that shows it is set through that
    // label, as a user sets it: it counts as shown while the label is.
    if (!__VIA_LABEL__ || el.localName !== 'input' || (el.type !== 'checkbox' && el.type !== 'radio') ||
        !el.labels) {
      return false;
    }
    for (var i = 0; i < el.labels.length; i++) {
      if (shown(el.labels[i]) && collapsedInto(el.labels[i]) === null) return true;
    }
    return false;
  } catch (e) {
    return false;
  }
})()
