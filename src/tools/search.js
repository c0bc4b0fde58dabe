(() => {
  const isRegex = __IS_REGEX__;
  const queryStr = __QUERY__;
  const q = __MATCHER__;
  const MAX = __LIMIT__;
  const matches = [];
  // The source of scripts and style sheets is text no reader of the page
  // sees: a search for a word the page's code holds would answer its code.
  const unseen = {SCRIPT: true, STYLE: true, NOSCRIPT: true};
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
    acceptNode: (n) => n.parentNode && unseen[n.parentNode.nodeName] === true ?
      NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT
  });
  let node;
  while ((node = walker.nextNode())) {
    const t = node.textContent || '';
    if (!t.trim()) continue;
    const hit = isRegex ? q.test(t) : t.includes(queryStr);
    if (!hit) continue;
    matches.push({snippet: t.trim().slice(0, 160)});
    if (matches.length >= MAX) break;
  }
  return matches;
})()
