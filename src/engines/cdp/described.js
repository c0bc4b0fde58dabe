  // What is in the way, as an error names it: its tag, its role and the
  // first 80 UTF-16 units of its text (never ending inside a surrogate pair).
  function described(hit) {
    if (!hit) return {tag: '', role: null, text: ''};
    var text = typeof hit.innerText === 'string' ? hit.innerText.trim() : '';
    if (text.length > 80) {
      var c = text.charCodeAt(79);
      text = text.slice(0, c >= 0xD800 && c <= 0xDBFF ? 79 : 80);
    }
    return {
      tag: hit.tagName ? hit.tagName.toLowerCase() : '',
      role: hit.getAttribute ? hit.getAttribute('role') : null,
      text: typeof text.toWellFormed === 'function' ? text.toWellFormed() : text
    };
  }
