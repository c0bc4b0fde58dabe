  // What is in the way, as an error names it: its tag, its role and the
  // first 80 UTF-16 units of the text it shows (never ending inside a
  // surrogate pair); an SVG shape's text is the one it draws. One that shows
  // no text (an icon button, a shape) is named by its label as well, where
  // it has one: the aria-label, else the title attribute, else an SVG
  // shape's title element.
  function described(hit) {
    if (!hit) return {tag: '', role: null, text: ''};
    function cut(s) {
      if (s.length > 80) {
        var c = s.charCodeAt(79);
        s = s.slice(0, c >= 0xD800 && c <= 0xDBFF ? 79 : 80);
      }
      return typeof s.toWellFormed === 'function' ? s.toWellFormed() : s;
    }
    var text = typeof hit.innerText === 'string' ? hit.innerText.trim() :
      hit.nodeType === 1 ? drawnText(hit) : '';
    var out = {
      tag: hit.tagName ? hit.tagName.toLowerCase() : '',
      role: hit.getAttribute ? hit.getAttribute('role') : null,
      text: cut(text)
    };
    if (!text && hit.getAttribute) {
      var label = hit.getAttribute('aria-label') || hit.getAttribute('title');
      if (!label && hit.namespaceURI === 'http://www.w3.org/2000/svg') {
        for (var t = hit.firstElementChild; t; t = t.nextElementSibling) {
          if (t.localName === 'title') {
            label = t.textContent;
            break;
          }
        }
      }
      label = String(label || '').replace(/\s+/g, ' ').trim();
      if (label) out.label = cut(label);
    }
    return out;
  }
