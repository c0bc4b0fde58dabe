(() => {
  const sel = __SELECTOR__;
  const limit = __LIMIT__;
  const out = [];
  // The document first, then each open shadow root in tree order: a page
  // built of components keeps its controls there, where the snapshot and
  // the selectors of the other tools reach them.
  const roots = [document];
  for (let i = 0; i < roots.length && out.length < limit; i++) {
    for (const el of roots[i].querySelectorAll(sel)) {
      if (out.length >= limit) break;
      const r = el.getBoundingClientRect();
      out.push({
        tag: el.tagName.toLowerCase(),
        text: (el.innerText || el.textContent || '').trim().slice(0, 120),
        href: el.getAttribute('href'),
        id: el.getAttribute('data-zq'),
        rect: {x: r.x, y: r.y, width: r.width, height: r.height},
      });
    }
    if (out.length >= limit) break;
    const hosts = document.createTreeWalker(roots[i], NodeFilter.SHOW_ELEMENT);
    for (let h = hosts.nextNode(); h; h = hosts.nextNode()) if (h.shadowRoot) roots.push(h.shadowRoot);
  }
  return out;
})()
