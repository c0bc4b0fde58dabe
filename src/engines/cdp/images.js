(function () {
  // The page's images, those of components and same-origin frames after the
  // document's own. A responsive image (srcset, <picture>) shows the source
  // the browser chose, not its fallback src; one not chosen yet (a lazy
  // image out of view) has only its src.
__PAGE_ROOTS__
  return allOf('img').map(function (i) {
    return {src: i.currentSrc || i.src, alt: i.alt};
  });
})()
