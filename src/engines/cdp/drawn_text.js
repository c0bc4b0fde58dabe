  // The text an element without innerText shows (innerText is HTML's alone):
  // an SVG drawing's words are the characters of its text elements, each
  // text element's runs (tspan, textPath) joined as drawn, separate ones
  // apart; a title or desc is a tooltip or a description for assistive
  // technology, and characters outside a text element are never drawn. HTML
  // that a foreignObject holds shows its innerText. Another markup (MathML)
  // gives its text content. White space collapsed; the empty text for none.
  function drawnText(el) {
    var SVG = 'http://www.w3.org/2000/svg';
    if (!el || el.nodeType !== 1) return '';
    if (typeof el.innerText === 'string') return el.innerText.replace(/\s+/g, ' ').trim();
    if (el.namespaceURI !== SVG) return String(el.textContent || '').replace(/\s+/g, ' ').trim();
    var view = (el.ownerDocument && el.ownerDocument.defaultView) || window;
    var unsaid = /^(title|desc|metadata|style|script)$/;
    var runs = /^(text|tspan|textPath|a)$/;
    var parts = [];
    var left = 5000;  // nodes: a drawing of any size costs no more
    // Characters of a text element, in the runs the browser draws: one not
    // rendered (display: none) or made invisible shows nothing of its own.
    function chars(n, out) {
      for (var c = n.firstChild; c && left > 0; c = c.nextSibling) {
        left--;
        if (c.nodeType === 3) {
          if (view.getComputedStyle(n).visibility !== 'hidden') out.push(c.data);
        } else if (c.nodeType === 1 && c.namespaceURI === SVG && runs.test(c.localName) &&
                   c.getClientRects().length > 0) {
          chars(c, out);
        }
      }
    }
    function walk(n) {
      if (left-- <= 0 || n.nodeType !== 1) return;
      if (n.namespaceURI !== SVG) {
        if (typeof n.innerText === 'string') parts.push(n.innerText);
        return;
      }
      if (unsaid.test(n.localName) || n.getClientRects().length === 0) return;
      // A run asked for itself, inside its text element, is read as one.
      if (n.localName === 'text' || (n === el && runs.test(n.localName) && n.closest('text'))) {
        var out = [];
        chars(n, out);
        parts.push(out.join(''));
        return;
      }
      for (var c = n.firstElementChild; c; c = c.nextElementSibling) walk(c);
    }
    walk(el);
    return parts.join(' ').replace(/\s+/g, ' ').trim();
  }
