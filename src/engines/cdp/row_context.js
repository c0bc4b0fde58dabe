  // The row a lettered element sits in (a list item, a table or grid row, an
  // article) as read now: [its text without digits, where it stands in what
  // holds it, its text]; null outside a row. A list that draws only the rows
  // in view reuses a row's element, and the buttons in it, for another item
  // as it scrolls: a row's button reads "Open" in every row, and only its row
  // tells them apart. Digits are left out, so that a row whose numbers tick
  // (a price, "2 min ago") is the same row still.
  function rowContext(el) {
    var n = el;
    for (var up = 0; up < 8; up++) {
      n = n.parentNode;
      if (!n || n.nodeType !== 1) return null;
      var role = n.getAttribute('role');
      if (n.localName === 'li' || n.localName === 'tr' || n.localName === 'article' ||
          role === 'row' || role === 'listitem' || role === 'article') {
        var text = n.textContent || '';
        if (text.length > 4000) return null;
        var shown = text.replace(/\s+/g, ' ').trim();
        var read = typeof n.innerText === 'string' ? n.innerText.replace(/\s+/g, ' ').trim() : shown;
        var holder = n.parentNode && n.parentNode.nodeType === 1 ? n.parentNode : null;
        var r = n.getBoundingClientRect();
        var h = holder ? holder.getBoundingClientRect() : {top: 0, left: 0};
        return [shown.replace(/[0-9]+/g, ''), Math.round(r.top - h.top) + ',' + Math.round(r.left - h.left),
          read.slice(0, 120)];
      }
    }
    return null;
  }
