(function (dropClosed) {
  // The page's visible text. The body's rendered text leaves out everything
  // inside shadow roots and frames, so a page built of web components, or
  // one that shows a form's answer in a frame of its own (a payment), would
  // read as empty and a wait for its text would never end: the text of each
  // open shadow root follows the document's own, root by root in tree order,
  // and then that of each same-origin frame it shows, read the same way.
  // With dropClosed, the texts of closed panels are left out (below). Each
  // element of the page is measured for that, which costs a large page
  // several times the text itself: it is done only where the answer must
  // not hold them (a wait that found its text checks it shows).
  // The texts of the closed panels of a document, in document order: an
  // element with no height (or no width) that shows nothing overflowing it
  // (an accordion's answer at max-height 0, an options section at height
  // 0). The rendered text keeps what they hold though nothing of it is
  // drawn, and a wait for it would end before the panel opens. Content
  // positioned out of a panel may show: a panel holding any keeps its text,
  // as does one too large to look through.
  function collapsedTexts(doc, view) {
    var out = [];
    var walker = doc.createTreeWalker(doc.body, 1 /* NodeFilter.SHOW_ELEMENT */);
    var n = walker.nextNode();
    while (n !== null) {
      var st = panelStyle(n, view);
      if (st === null) {
        n = walker.nextNode();
        continue;
      }
      if (!showsOutOf(n, st, view)) {
        var t = n.innerText;
        if (typeof t === 'string' && t.trim()) out.push(t.trim());
      }
      // What it holds is its own: on to the element after it.
      var next = walker.nextSibling();
      while (next === null && walker.parentNode() !== null) next = walker.nextSibling();
      n = next;
    }
    return out;
  }
  // The style of `n` where it is a closed panel, else null.
  function panelStyle(n, view) {
    var h = n.clientHeight, w = n.clientWidth;
    if ((h > 0 && w > 0) || !(n.scrollHeight > 0 || n.scrollWidth > 0)) return null;
    var st = view.getComputedStyle(n);
    if (((h > 0 || st.overflowY === 'visible') && (w > 0 || st.overflowX === 'visible')) ||
        st.display === 'contents') {
      return null;
    }
    return st;
  }
  // Whether content positioned out of the panel may show, which keeps its
  // text (as does a panel too large to look through).
  function showsOutOf(n, st, view) {
    var inner = n.getElementsByTagName('*');
    var escapes = inner.length > 2000;
    for (var i = 0; i < inner.length && !escapes; i++) {
      var p = view.getComputedStyle(inner[i]).position;
      escapes = p === 'fixed' || (p === 'absolute' && st.position === 'static');
    }
    return escapes;
  }
  // A closed panel inside a skipped section is left out of its text as well.
  function closedIn(view) {
    return function (el) {
      var st = panelStyle(el, view);
      return st !== null && !showsOutOf(el, st, view);
    };
  }
__SKIPPED_TEXT__
__CLIPPED_AWAY__
  // `text` without each of `cuts`, found in order. A cut is taken where it
  // fills lines of its own, as a block's text does, before anywhere else:
  // a hidden "Close" leaves the "Closed" of a line before it alone.
  function without(text, cuts) {
    var out = '';
    var from = 0;
    for (var i = 0; i < cuts.length; i++) {
      var at = wholeLinesAt(text, cuts[i], from);
      if (at < 0) at = text.indexOf(cuts[i], from);
      if (at < 0) continue;
      out += text.slice(from, at);
      from = at + cuts[i].length;
    }
    return out + text.slice(from);
  }
  function wholeLinesAt(text, cut, from) {
    for (var at = text.indexOf(cut, from); at >= 0; at = text.indexOf(cut, at + 1)) {
      var end = at + cut.length;
      if ((at === 0 || text[at - 1] === '\n') && (end === text.length || text[end] === '\n')) return at;
    }
    return -1;
  }
  // The texts of the boxes of no size that cut off what they hold under
  // `root` (cutAway), in tree order. Measuring every element would cost a
  // large page many times its text: only the elements a style rule may make
  // such a box are looked at. Those are the ones the page's style sheets
  // clip, or cut off at a pixel; those whose own style clips or cuts off;
  // and, as sheets served from another site cannot be read, the live
  // regions and the classes style libraries give these boxes.
  var cutAwayRules = null;  // {doc, selectors}: the sheets are read once a document
  function ruleSelectors(sheets, out) {
    var tiny = /^(0|0px|1px)$/;
    var cuts = /hidden|clip/;
    var left = 50000;  // rules: a page's style of any size costs no more
    function scan(rules) {
      for (var i = 0; i < rules.length && left > 0; i++, left--) {
        var rule = rules[i];
        var st = rule.style;
        if (st && typeof rule.selectorText === 'string' &&
            ((st.clip && st.clip !== 'auto') || (st.clipPath && st.clipPath !== 'none') ||
             (cuts.test(st.overflow + st.overflowX + st.overflowY) &&
              (tiny.test(st.width) || tiny.test(st.height))))) {
          out.push(rule.selectorText);
        }
        var inner = null;
        try { inner = rule.cssRules; } catch (e) { inner = null; }
        if (inner && inner.length) scan(inner);
      }
    }
    for (var s = 0; s < sheets.length; s++) {
      var rules = null;
      try { rules = sheets[s].cssRules; } catch (e) { rules = null; }  // another site's
      if (rules) scan(rules);
    }
    return out;
  }
  function cutAwayTexts(root, doc) {
    if (cutAwayRules === null || cutAwayRules.doc !== doc) {
      var selectors = ruleSelectors(doc.styleSheets, []);
      cutAwayRules = {doc: doc, selectors: ruleSelectors(doc.adoptedStyleSheets || [], selectors)};
    }
    var own = root === doc ? [] :
      ruleSelectors(root.adoptedStyleSheets || [], ruleSelectors(root.styleSheets || [], []));
    var known = ['[style*="clip"]', '[style*="overflow"]', '[aria-live]', '[role="status"]',
      '[role="alert"]', '[role="log"]', '[class*="sr-only"]', '[class*="visually-hidden"]',
      '[class*="visuallyhidden"]', '[class*="screen-reader"]', '[class*="hidden-accessible"]'];
    // One query keeps tree order; :is() passes over a selector it cannot
    // take (a pseudo-element's), where a plain list would throw.
    var found;
    try {
      found = root.querySelectorAll(':is(' + known.concat(cutAwayRules.selectors, own).join(',') + ')');
    } catch (e) {
      found = root.querySelectorAll(known.join(','));
    }
    var out = [];
    var last = null;
    for (var i = 0; i < found.length; i++) {
      var el = found[i];
      if (last !== null && last.contains(el)) continue;  // cut with its box
      if (!cutAway(el)) continue;
      last = el;
      var t = el.innerText;
      if (typeof t === 'string' && t.trim()) out.push(t.trim());
    }
    return out;
  }
  function textOf(doc, depth) {
    var body = doc.body;
    if (!body) return '';
    var view = doc.defaultView || window;
    var text = body.innerText;
    try {
      var hidden = cutAwayTexts(doc, doc);
      if (hidden.length > 0) text = without(text, hidden);
    } catch (e) {}
    if (dropClosed) {
      try {
        var cuts = collapsedTexts(doc, view);
        if (cuts.length > 0) text = without(text, cuts);
      } catch (e) {}
    }
    var frames = [];
    var leaveOut = dropClosed ? closedIn(view) : null;
    // With `gathered`, the text of the sections the browser skips while they
    // are off screen is gathered too: the first element found skipped has
    // none before it, so all its parent holds is skipped (the section, which
    // holds text of its own as well), and none of it is asked again.
    function rootsIn(node, roots, gathered) {
      var walker = doc.createTreeWalker(node, 1 /* NodeFilter.SHOW_ELEMENT */);
      var resume = null;  // the element after the section last gathered
      for (var n = walker.nextNode(); n !== null; n = walker.nextNode()) {
        if (n.shadowRoot) roots.push(n.shadowRoot);
        if (n.localName === 'iframe' || n.localName === 'frame') frames.push(n);
        if (!gathered || (resume !== null && n !== resume)) continue;
        resume = null;
        if (!skippedByAuto(n)) continue;
        var section = n.parentElement || n;
        var t = skippedText(section, leaveOut).trim();
        if (t) gathered.push(t);
        var last = section;
        while (last !== node && last.nextElementSibling === null) last = last.parentElement;
        // A section that runs to the end leaves nothing after it to ask.
        if (last === node) gathered = null;
        else resume = last.nextElementSibling;
      }
      return roots;
    }
    // A document the change observer watches is looked through only once
    // it has skipped a section; one it missed always is.
    var skipped = view.__zqObserved !== doc || view.__zqSkipsIn === doc ? [] : null;
    var roots;
    try {
      roots = rootsIn(body, [], skipped);
    } catch (e) {
      // A page that broke the checks still has its text and roots read.
      skipped = [];
      frames = [];
      roots = rootsIn(body, []);
    }
    if (roots.length === 0 && frames.length === 0 && !(skipped && skipped.length)) return text;
    // The sections skipped follow the text the body shows, in tree order.
    var parts = [text].concat(skipped || []);
    // An element's rendered text, unless it draws nothing: a style sheet, or a
    // hidden element (whose innerText would be all its text). An element that
    // only passes its children on (display: contents, a slot) is looked into.
    // The light children a slot shows are the body's own text already.
    function collect(el) {
      var tag = el.localName;
      if (tag === 'style' || tag === 'script' || tag === 'template' || tag === 'link') return;
      if (el.getClientRects().length === 0) {
        if (view.getComputedStyle(el).display !== 'contents') return;
        for (var c = el.firstElementChild; c; c = c.nextElementSibling) collect(c);
        return;
      }
      var t = el.innerText;
      if (typeof t !== 'string') {
        // An SVG drawing (an icon) or MathML has no rendered text of its own to
        // read: its text elements are read, and what else it holds looked into.
        if (tag === 'text') {
          t = el.textContent || '';
        } else {
          for (var k = el.firstElementChild; k; k = k.nextElementSibling) collect(k);
          return;
        }
      }
      // A component in a skipped section draws nothing yet either.
      if (t === '' && contentSkipped(el)) t = skippedText(el, leaveOut);
      // Trimmed: a slot's share is the body's text, and leaves a gap here.
      t = t.trim();
      if (t) parts.push(t);
    }
    // Roots found inside a root are visited after it. A page whose elements
    // refuse to be read still has its body's text read.
    try {
      for (var i = 0; i < roots.length && i < 10000; i++) {
        var first = parts.length;
        for (var c = roots[i].firstElementChild; c; c = c.nextElementSibling) collect(c);
        if (parts.length > first) {
          var hiddenIn = cutAwayTexts(roots[i], doc);
          if (hiddenIn.length > 0) {
            var rootText = without(parts.splice(first).join('\n'), hiddenIn).trim();
            if (rootText) parts.push(rootText);
          }
        }
        rootsIn(roots[i], roots);
      }
      // A frame that is not shown (display: none, or inside such) shows no
      // text; one of another origin cannot be read.
      for (var f = 0; f < frames.length && depth < 8; f++) {
        if (frames[f].getClientRects().length === 0) continue;
        var inner = null;
        try { inner = frames[f].contentDocument; } catch (e) { inner = null; }
        if (inner) parts.push(textOf(inner, depth + 1));
      }
    } catch (e) {}
    return parts.filter(function (p) { return p !== ''; }).join('\n');
  }
  return textOf(document, 0);
})(__DROP_CLOSED__)
