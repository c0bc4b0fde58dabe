  // The animations of the document and of the open shadow roots the last
  // extraction walked (window.__zqShadows): a document's own list leaves out
  // those of the components' shadow trees.
  function animations() {
    var all = document.getAnimations();
    var roots = window.__zqShadows;
    for (var i = 0; roots && i < roots.length; i++) {
      var root = roots[i] && typeof roots[i].deref === 'function' ? roots[i].deref() : roots[i];
      if (root && root.host && root.host.isConnected && typeof root.getAnimations === 'function') {
        all = all.concat(root.getAnimations());
      }
    }
    return all;
  }
