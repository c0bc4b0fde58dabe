  // Whether the document runs no scripts (one served sandboxed, as hosts of
  // uploads serve them). DevTools still evaluates there, but the browser
  // calls back no function made in it: no timer, frame callback, observer,
  // listener or tree walker filter. There is then no script of the page to
  // wait for, and a wait for such a callback would last until the command's
  // time-out. A filter the browser refuses to call tells at once.
  function scriptsOff() {
    try {
      document.createTreeWalker(document, 0xFFFFFFFF, function () { return 1; }).nextNode();
      return false;
    } catch (e) {
      return true;
    }
  }
