  // The control that holds an element's words, if any: a press on the words
  // is one on it.
  function ownControl(of) {
    return typeof of.closest === 'function' && of.parentElement ?
      of.parentElement.closest('button, a[href], summary, label, [role=button], [role=link], ' +
                               '[role=menuitem], [role=option], [role=tab]') : null;
  }
