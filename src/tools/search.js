(() => {
  const isRegex = __IS_REGEX__;
  const queryStr = __QUERY__;
  const q = __MATCHER__;
  const MAX = __LIMIT__;
  const matches = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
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
