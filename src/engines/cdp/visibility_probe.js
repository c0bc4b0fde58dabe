(function () {
  var el = window.__zqFind(__LETTER__);
  if (!el) return false;
  try {
    var r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0;
  } catch (e) {
    return false;
  }
})()
