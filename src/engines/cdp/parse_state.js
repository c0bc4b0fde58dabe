// How far the parser of the document has come: "interactive" once it has
// read all of the markup (deferred and module scripts may still load),
// "held" while it waits for a script of the markup to arrive (one in the
// head from a slow server) or to be let run (one behind a style sheet still
// loading), else the document's readyState.
(function () {
  var state = document.readyState;
  if (state !== 'loading') return state;
  try {
    // The parser stops right after the script it waits for: that script is
    // the last element of the document so far.
    var last = null;
    for (var e = document.documentElement; e; e = e.lastElementChild) last = e;
    if (!last || last.localName !== 'script' || last.async || last.defer) return state;
    // Modules and data blocks hold no parser.
    var type = (last.getAttribute('type') || '').trim().toLowerCase();
    if (type !== '' && !/^(text|application)\/(x-)?(java|ecma)script$/.test(type)) return state;
    // A script that has arrived has run, or is about to: markup that
    // streams on after it is read as it stands.
    if (last.src) return performance.getEntriesByName(last.src, 'resource').length === 0 ? 'held' : state;
    var sheets = document.querySelectorAll('link[rel~="stylesheet" i]');
    for (var i = 0; i < sheets.length; i++) if (!sheets[i].sheet && !sheets[i].disabled) return 'held';
  } catch (err) {
    // A page that put its own in place of what is read above.
  }
  return state;
})()
