(() => {
  const isRegex = $1;
  const queryStr = $2;
  const q = $3;
  const MAX = $4;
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
