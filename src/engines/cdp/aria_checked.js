  // The state a box drawn by the page (a button with role checkbox or
  // switch) shows through aria-checked: a mixed state counts as checked;
  // null when it tells none.
  function ariaChecked(el) {
    var aria = el.getAttribute('aria-checked');
    return aria === 'true' || aria === 'mixed' ? true : aria === 'false' ? false : null;
  }
