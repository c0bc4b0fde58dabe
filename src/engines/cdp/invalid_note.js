  // A form the browser's own checks stop (a required field left empty) is
  // not sent, and the browser's message about it is in no page text: the
  // first field it stops at is noted for the engine to read after the press
  // that sends the form. The field's 'invalid' event comes as the press is
  // handled. The listener goes on each document once; the note is cleared
  // before every press.
  function noteInvalid(doc) {
    window.__zqInvalid = null;
    if (doc.__zqInvalidNoted === true) return;
    try { Object.defineProperty(doc, '__zqInvalidNoted', {value: true}); } catch (e) {}
    doc.addEventListener('invalid', function (e) {
      var f = e.target;
      if (window.__zqInvalid) return;
      window.__zqInvalid = {
        field: String(f.name || f.id || f.localName || ''),
        message: String(f.validationMessage || '')
      };
    }, true);
  }
