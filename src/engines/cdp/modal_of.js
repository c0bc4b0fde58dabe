  // The modal dialog a document has open, or null: the browser shuts off the
  // rest of the document (and the frames in it) while it is open, so nothing
  // outside it is listed. One the page marks inside a shadow root is found
  // by the walk, which then walks again (see extract).
  function modalOf(doc) { return topModal(doc, null); }
  // Whether an element is inside `modal`, through the shadow hosts above it.
  function within(el, modal) { return holds(modal, el); }
