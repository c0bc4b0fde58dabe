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
    // A form that is sent was not stopped: a field's 'invalid' event after
    // that is the page's own check (checkValidity in its submit handler, in
    // a form the browser does not check itself), not the browser's.
    doc.addEventListener('submit', function () { window.__zqInvalid = false; }, true);
    doc.addEventListener('invalid', function (e) {
      var f = e.target;
      if (window.__zqInvalid || window.__zqInvalid === false) return;
      window.__zqInvalid = {
        field: String(f.name || f.id || f.localName || ''),
        message: String(f.validationMessage || '')
      };
    }, true);
  }
