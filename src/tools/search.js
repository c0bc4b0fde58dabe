(() => {
  const isRegex = __IS_REGEX__;
  const queryStr = __QUERY__;
  const q = __MATCHER__;
  const MAX = __LIMIT__;
  const matches = [];
  // One match past the limit is looked for, and dropped by the tool, so that
  // the answer can say the list was cut.
  const CAP = Math.max(MAX, 1) + 1;
  // The source of scripts and style sheets is text no reader of the page
  // sees: a search for a word the page's code holds would answer its code.
  const unseen = {script: true, style: true, noscript: true, template: true};
  // Nor is text the page hides (a closed tab panel or <details>, a filtered
  // row): the page text and the waits leave it out too.
  const shown = (n) => {
    const el = n.nodeType === 1 ? n : n.parentElement;
    if (el && typeof el.checkVisibility === 'function' &&
        !el.checkVisibility({visibilityProperty: true})) return false;
    // A closed <details> shows its summary only: text written straight
    // into it has no element of its own that says it is hidden.
    for (let d = el && el.closest('details:not([open])'); d; d = d.parentElement &&
         d.parentElement.closest('details:not([open])')) {
      const summary = d.querySelector(':scope > summary');
      if (!summary || !summary.contains(n)) return false;
    }
    const range = (n.ownerDocument || document).createRange();
    range.selectNodeContents(n);
    if (range.getClientRects().length === 0) return false;
    // Nor text in a closed panel: a container of no height (or width) that
    // shows nothing overflowing it, the element itself or one it is in.
    if (!el) return true;
    const r = el.getBoundingClientRect();
    const st = (el.ownerDocument.defaultView || window).getComputedStyle(el);
    if (st.display !== 'contents' && ((!(r.height > 0) && st.overflowY !== 'visible') ||
        (!(r.width > 0) && st.overflowX !== 'visible'))) return false;
    // Nor text only screen readers get: a box of no size that cuts it off
    // (a toast library's live region keeps its last message there).
    return collapsedInto(el) === null && !cutAwayIn(el);
  };
__CLIPPED_AWAY__
  // A phrase may run across inline markup ("Total: <b>$42</b>"): the text of
  // the nearest element that is not inline is searched as well, where none
  // of its own pieces holds the match.
  const inline = /^(a|abbr|b|bdi|bdo|cite|code|data|del|dfn|em|font|i|ins|kbd|label|mark|q|s|samp|small|span|strong|sub|sup|time|u|var)$/;
  const blockOf = (n) => {
    let el = n.parentElement;
    while (el && inline.test(el.localName) && el.parentElement) el = el.parentElement;
    return el;
  };
  const pieces = (el) => {
    const w = (el.ownerDocument || document).createTreeWalker(el, 4 /* NodeFilter.SHOW_TEXT */);
    const out = [];
    for (let t = w.nextNode(); t; t = w.nextNode()) out.push(t);
    return out;
  };
  let block = null;
  // A plain query is compared as a reader reads: without the marks that
  // show nothing (a soft hyphen, a zero-width space), with no-break spaces
  // as spaces, and composed where it has letters beyond ASCII.
  const composes = /[^\x00-\x7f]/.test(queryStr);
  const plain = (s) => {
    if (composes && typeof s.normalize === 'function') s = s.normalize('NFC');
    return s.replace(/[\u00ad\u200b\u2060\ufeff]/g, '').replace(/[\u00a0\u2007\u202f]/g, ' ');
  };
  const wanted = isRegex ? null : plain(queryStr);
  // Where the match starts in t, or -1.
  const at = (t) => {
    if (isRegex) {
      const m = q.exec(t);
      return m ? m.index : -1;
    }
    const i = t.indexOf(queryStr);
    return i >= 0 ? i : plain(t).indexOf(wanted);
  };
  // Text as the page draws it, where its style changes its case (a badge
  // written "Sold out" and shown "SOLD OUT"): a plain query is also looked
  // for there, so that what a reader sees is found as well as what the
  // markup holds. Its style is read only for a text that holds the query
  // in some case.
  const folded = isRegex ? null : wanted.toLowerCase();
  const drawn = (t, el) => {
    const how = el ? (el.ownerDocument.defaultView || window).getComputedStyle(el).textTransform : 'none';
    if (how === 'uppercase') return t.toUpperCase();
    if (how === 'lowercase') return t.toLowerCase();
    if (how === 'capitalize') {
      return t.replace(/(^|[^\p{L}\p{N}'\u2019])(\p{L})/gu, (m, before, first) => before + first.toUpperCase());
    }
    return t;
  };
  const mayBeDrawn = (t) => folded !== null && folded !== '' && plain(t).toLowerCase().indexOf(folded) >= 0;
  // Where the match starts in the text of `nodes` (their texts joined, runs
  // of blanks as one where `joined`), as the markup holds it or else as the
  // page draws it; and the text matched.
  const find = (nodes, joined) => {
    const squeeze = (x) => joined ? x.replace(/\s+/g, ' ') : x;
    const whole = squeeze(nodes.map((p) => p.textContent || '').join(''));
    const i = at(whole);
    if (i >= 0 || !mayBeDrawn(whole)) return {i, text: whole};
    const asDrawn = squeeze(nodes.map((p) => drawn(p.textContent || '', p.parentElement)).join(''));
    return {i: asDrawn === whole ? -1 : at(asDrawn), text: asDrawn};
  };
  // The first 160 UTF-16 units of the trimmed text, or, for a match further
  // on, 160 units that begin a little before it. Neither end splits a
  // character written as two units (an emoji): half of one would read as a
  // replacement mark the page does not show.
  const low = (s, k) => k > 0 && k < s.length && /[\uDC00-\uDFFF]/.test(s[k]) &&
    /[\uD800-\uDBFF]/.test(s[k - 1]);
  const snippet = (t, i) => {
    const lead = t.length - t.trimStart().length;
    const s = t.trim();
    let from = i - lead > 120 ? i - lead - 40 : 0;
    if (low(s, from)) from++;
    let to = from + 160;
    if (low(s, to)) to--;
    return s.slice(from, to);
  };
  // The texts under root in tree order, none inside an element whose text
  // is unseen. Walked here rather than by a tree walker's filter: the
  // browser refuses to call a filter in a document whose scripts are off.
  const texts = (root) => {
    let n = root;
    const after = (from, into) => {
      if (into && from.firstChild) return from.firstChild;
      for (let at = from; at && at !== root; at = at.parentNode) {
        if (at.nextSibling) return at.nextSibling;
      }
      return null;
    };
    return {
      nextNode: () => {
        n = n && after(n, n === root || (n.nodeType === 1 && unseen[n.localName] !== true));
        while (n && n.nodeType !== 3) n = after(n, n.nodeType === 1 && unseen[n.localName] !== true);
        return n;
      }
    };
  };
  // The light tree of the body first, then each open shadow root in tree
  // order, then each same-origin frame the document shows, read the same
  // way: as the page text reads them.
  const searchIn = (doc, depth) => {
    const roots = [doc.body];
    const frames = [];
    for (let r = 0; r < roots.length && matches.length < CAP; r++) {
      const walker = texts(roots[r]);
      // NodeFilter's number written out: a page may have put a NodeFilter of
      // its own in the place of the browser's.
      const hosts = doc.createTreeWalker(roots[r], 1 /* SHOW_ELEMENT */);
      for (let h = hosts.nextNode(); h; h = hosts.nextNode()) {
        if (h.shadowRoot) roots.push(h.shadowRoot);
        if (h.localName === 'iframe' || h.localName === 'frame') frames.push(h);
      }
      let node;
      while ((node = walker.nextNode())) {
        const t = node.textContent || '';
        if (!t.trim()) continue;
        const b = blockOf(node);
        if (b && b !== block) {
          block = b;
          const whole = find(pieces(b).filter((p) => blockOf(p) === b), true);
          if (whole.i >= 0 && shown(b) && !pieces(b).some((p) => find([p], false).i >= 0)) {
            matches.push({snippet: snippet(whole.text, whole.i)});
            if (matches.length >= CAP) break;
            continue;
          }
        }
        const hit = find([node], false);
        if (hit.i < 0 || !shown(node)) continue;
        matches.push({snippet: snippet(hit.text, hit.i)});
        if (matches.length >= CAP) break;
      }
    }
    // A frame that is not shown shows no text; one of another origin cannot
    // be read.
    for (let f = 0; f < frames.length && depth < 8 && matches.length < CAP; f++) {
      if (frames[f].getClientRects().length === 0) continue;
      let inner = null;
      try { inner = frames[f].contentDocument; } catch (e) { inner = null; }
      if (inner && inner.body) searchIn(inner, depth + 1);
    }
  };
  searchIn(document, 0);
  return matches;
})()
