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
