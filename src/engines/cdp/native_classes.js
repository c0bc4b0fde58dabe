  // The browser's own classes of a window, read off objects its document
  // makes: a page may have put a class of its own in the place of a global
  // (an old widget library keeps its wrapper of an event in `Event`), and an
  // event built from that is no event to dispatch, nor is a field an
  // instance of it. A frame's window gives its own, which are the ones its
  // page's handlers know. Where the document cannot make one (a page that
  // replaced its makers), the global is all there is.
  function nativeClasses(view) {
    var doc = view.document;
    function made(name, make) {
      try {
        var c = make().constructor;
        if (typeof c === 'function') return c;
      } catch (e) {}
      return view[name];
    }
    function event(name) {
      return made(name, function () { return doc.createEvent(name); });
    }
    function element(name, tag) {
      return made(name, function () { return doc.createElementNS('http://www.w3.org/1999/xhtml', tag); });
    }
    return {
      Event: event('Event'),
      FocusEvent: event('FocusEvent'),
      MouseEvent: event('MouseEvent'),
      HTMLInputElement: element('HTMLInputElement', 'input'),
      HTMLTextAreaElement: element('HTMLTextAreaElement', 'textarea'),
      HTMLSelectElement: element('HTMLSelectElement', 'select'),
      HTMLLabelElement: element('HTMLLabelElement', 'label')
    };
  }
