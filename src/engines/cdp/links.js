(function () {
  // The page's links in page order: where each leads and the words it shows.
  // Those of components and same-origin frames follow, as the page text
  // reads them. An SVG link reflects its target as an animated value, not a
  // URL, and may keep it in the older xlink:href; it is resolved here as the
  // browser resolves an HTML link's, against its document's base URL.
__DRAWN_TEXT__
__PAGE_ROOTS__
  function target(a) {
    if (typeof a.href === 'string') return a.href;
    var raw = a.getAttribute('href');
    if (raw === null) raw = a.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
    if (raw === null) return '';
    try {
      return new URL(raw, a.ownerDocument.baseURI).href;
    } catch (e) {
      return raw;  // as an HTML link answers for a target it cannot parse
    }
  }
  return allOf('a').map(function (a) {
    return {url: target(a), text: typeof a.innerText === 'string' ? a.innerText : drawnText(a)};
  });
})()
