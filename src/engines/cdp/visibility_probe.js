(function () {
  var el = window.__zqFind(__LETTER__);
  if (!el) return false;
  try {
    var r = el.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) return true;
    // A box hidden away behind the label that shows it is set through that
    // label, as a user sets it: it counts as shown while the label is.
    if (!__VIA_LABEL__ || el.localName !== 'input' || (el.type !== 'checkbox' && el.type !== 'radio') ||
        !el.labels) {
      return false;
    }
    for (var i = 0; i < el.labels.length; i++) {
      var l = el.labels[i].getBoundingClientRect();
      if (l.width > 0 && l.height > 0) return true;
    }
    return false;
  } catch (e) {
    return false;
  }
})()
