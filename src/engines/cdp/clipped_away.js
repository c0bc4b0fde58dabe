  // The visually hidden pattern: a control shrunk to a pixel and clipped
  // away, which only assistive technology reads, while the page shows a
  // widget of its own for it (a styled select, a box behind its label).
  function clippedAway(r, st) {
    if (r.width > 1 && r.height > 1) return false;
    var path = st.clipPath;
    if (path === 'inset(50%)' || path === 'inset(100%)') return true;
    var clip = st.clip;
    if (clip === 'auto' || (st.position !== 'absolute' && st.position !== 'fixed')) return false;
    var m = /^rect\((-?[\d.]+)px,? (-?[\d.]+)px,? (-?[\d.]+)px,? (-?[\d.]+)px\)$/.exec(clip);
    return m !== null && (+m[2] <= +m[4] || +m[3] <= +m[1]);
  }
