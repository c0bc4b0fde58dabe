  // What makes an element interactive, as the snapshot counts it: its tag,
  // or a role. A control's role makes it one wherever it stands. A
  // container's role (a grid's cell or row, a list box, a tab panel, a
  // dialog) makes it one only where no single control inside speaks for all
  // it shows: a date picker's cell that holds nothing but the day's button
  // is pressed, focused and read as that button, and listing both would
  // spend two letters on one day.
  var INTERACTIVE_TAGS = ['a', 'button', 'input', 'select', 'textarea', 'summary', 'label'];
  var CONTROL_ROLES = ['button', 'link', 'checkbox', 'radio', 'menuitem', 'menuitemcheckbox',
    'menuitemradio', 'option', 'combobox', 'slider', 'switch', 'tab', 'textbox', 'searchbox',
    'spinbutton', 'treeitem'];
  var CONTAINER_ROLES = ['listbox', 'gridcell', 'row', 'menubar', 'tablist', 'tabpanel', 'dialog',
    'alertdialog', 'tooltip'];
  // Whether the snapshot would list an element as a control for itself: by
  // its tag, a control's role, a tab index, editing, or a handler written on
  // it. A container's role makes none: a command palette's group heading lies
  // in the list box of its items and runs nothing.
  function listedControl(n) {
    if (INTERACTIVE_TAGS.indexOf(n.localName) >= 0 || n.tabIndex >= 0) return true;
    var role = n.getAttribute('role');
    if (role && CONTROL_ROLES.indexOf(role.toLowerCase()) >= 0) return true;
    return n.getAttribute('contenteditable') === 'true' || n.hasAttribute('onclick') ||
      n.hasAttribute('onmousedown') || n.hasAttribute('onkeydown');
  }
  // The control a press on an element lands on when the element takes no
  // presses (pointer-events: none) and is no control itself: the nearest
  // listed control around it that takes them (a select's placeholder words,
  // drawn over its face). Null where there is none: a control that takes no
  // presses is one the page switched off.
  function heldControl(of) {
    var view = of.ownerDocument.defaultView;
    if (!view || listedControl(of) || view.getComputedStyle(of).pointerEvents !== 'none') return null;
    for (var n = of.parentNode; n; n = n.parentNode) {
      if (n.nodeType === 11) n = n.host;
      if (!n || n.nodeType !== 1) return null;
      if (listedControl(n)) return view.getComputedStyle(n).pointerEvents === 'none' ? null : n;
    }
    return null;
  }
