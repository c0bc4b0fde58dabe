// The text selected in the page: the top document's selection, or where it
// is empty that of the document holding the focus, followed into open shadow
// roots and same-origin frames (an editor drawn in a frame, TinyMCE, keeps
// its selection in the frame's document, which the top one does not show).
(function () {
__DEEP_FOCUS__
  var s = window.getSelection();
  var text = s ? s.toString() : '';
  if (text) return text;
  var f = focused();
  var view = f && f.ownerDocument ? f.ownerDocument.defaultView : null;
  if (!view || view === window) return text;
  var inner = view.getSelection();
  return inner ? inner.toString() : '';
})()
