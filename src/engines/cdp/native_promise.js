  // The browser's own promises: a page may have put another class, or none,
  // in the place of `Promise`; an async function's answer is always the real one.
  var Promise = (async function () {})().constructor;
