(function () {
  // The page's visible text. The body's rendered text leaves out everything
  // inside shadow roots, so a page built of web components would read as
  // empty and a wait for its text would never end: the text of each open
  // shadow root follows the document's own, root by root in tree order.
  var body = document.body;
  if (!body) return '';
  var text = body.innerText;
  function rootsIn(node, roots) {
    var walker = document.createTreeWalker(node, 1 /* NodeFilter.SHOW_ELEMENT */);
    for (var n = walker.nextNode(); n !== null; n = walker.nextNode()) {
      if (n.shadowRoot) roots.push(n.shadowRoot);
    }
    return roots;
  }
  var roots = rootsIn(body, []);
  if (roots.length === 0) return text;
  var parts = [text];
  // An element's rendered text, unless it draws nothing: a style sheet, or a
  // hidden element (whose innerText would be all its text). An element that
  // only passes its children on (display: contents, a slot) is looked into.
  // The light children a slot shows are the body's own text already.
  function collect(el) {
    var tag = el.tagName;
    if (tag === 'STYLE' || tag === 'SCRIPT' || tag === 'TEMPLATE' || tag === 'LINK') return;
    if (el.getClientRects().length === 0) {
      if (getComputedStyle(el).display !== 'contents') return;
      for (var c = el.firstElementChild; c; c = c.nextElementSibling) collect(c);
      return;
    }
    var t = el.innerText;
    if (typeof t !== 'string') {
      // An SVG drawing (an icon) or MathML has no rendered text of its own to
      // read: its text elements are read, and what else it holds looked into.
      if (tag === 'text') {
        t = el.textContent || '';
      } else {
        for (var k = el.firstElementChild; k; k = k.nextElementSibling) collect(k);
        return;
      }
    }
    // Trimmed: a slot's share is the body's text, and leaves a gap here.
    t = t.trim();
    if (t) parts.push(t);
  }
  // Roots found inside a root are visited after it. A page whose elements
  // refuse to be read still has its body's text read.
  try {
    for (var i = 0; i < roots.length && i < 10000; i++) {
      for (var c = roots[i].firstElementChild; c; c = c.nextElementSibling) collect(c);
      rootsIn(roots[i], roots);
    }
  } catch (e) {}
  return parts.filter(function (p) { return p !== ''; }).join('\n');
})()
