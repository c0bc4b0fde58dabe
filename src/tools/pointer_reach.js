  // The element the pointer reaches at a point of a document, followed into
  // open shadow roots.
  function deepest(doc, x, y) {
    var hit = doc.elementFromPoint(x, y);
    for (var depth = 0; hit && hit.shadowRoot && depth < 32; depth++) {
      var inner = hit.shadowRoot.elementFromPoint(x, y);
      if (!inner || inner === hit) break;
      hit = inner;
    }
    return hit;
  }
  // Whether inner is outer or inside it as the page is drawn: through slots,
  // and from a shadow root to its host.
  function within(inner, outer) {
    for (var n = inner, depth = 0; n && depth < 4096; depth++) {
      if (n === outer) return true;
      n = n.assignedSlot || n.parentNode || n.host;
    }
    return false;
  }
