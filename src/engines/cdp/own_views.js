  // The window and the windows of the frames of its own site, depth first:
  // the frames of another site cannot be reached from here.
  function ownViews() {
    var views = [];
    (function gather(view) {
      views.push(view);
      for (var i = 0; i < view.frames.length; i++) {
        try {
          if (view.frames[i].document) gather(view.frames[i]);
        } catch (e) {}
      }
    })(window);
    return views;
  }
