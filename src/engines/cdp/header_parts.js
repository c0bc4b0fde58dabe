  // What a column header draws, followed as the browser draws it: into a
  // component's shadow root, and through a slot to the elements the page
  // gives it (a grid that slots each header's content from the page).
  function drawnChildren(at) {
    if (at.shadowRoot) return at.shadowRoot.childNodes;
    if (at.localName === 'slot') {
      var assigned = at.assignedNodes();
      return assigned.length > 0 ? assigned : at.childNodes;
    }
    return at.childNodes;
  }
  // The parts of a column header that sort its column when pressed: a
  // grid's sorter takes the press through a handler its script added and
  // shows it by a pointer cursor alone, while the header around it (which
  // holds the grid's roving focus) shows none. The first element down each
  // way that shows that cursor is such a part. A header that holds a
  // control of its own (a select-all box, a menu button) is pressed through
  // it, the drawn parts of that control beside it being none, and one that
  // shows the cursor itself is the part pressed. The look ends after 32
  // elements: a header holds a title and a sorter.
  function headerParts(header, view, isControl, into) {
    var name = header.localName;
    var role = header.getAttribute('role');
    if (name !== 'th' && (role === null || role.toLowerCase() !== 'columnheader')) return;
    if (view.getComputedStyle(header).cursor === 'pointer') return;
    var pending = [header];
    var parts = [];
    var looked = 0;
    while (pending.length > 0) {
      var kids = drawnChildren(pending.pop());
      for (var i = 0; i < kids.length; i++) {
        var c = kids[i];
        if (c.nodeType !== 1) continue;
        if (++looked > 32 || isControl(c)) return;
        var cv = c.ownerDocument.defaultView || view;
        if (cv.getComputedStyle(c).cursor === 'pointer') parts.push(c);
        else pending.push(c);
      }
    }
    for (var j = 0; j < parts.length; j++) into.add(parts[j]);
  }
