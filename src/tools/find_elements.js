(() => {
  const sel = __SELECTOR__;
  const limit = __LIMIT__;
  const out = [];
  // One element past the limit is listed, and dropped by the tool, so that
  // the answer can say the list was cut.
  const cap = limit + 1;
  // The document first, then each open shadow root in tree order: a page
  // built of components keeps its controls there, where the snapshot and
  // the selectors of the other tools reach them.
  const roots = [document];
  for (let i = 0; i < roots.length && out.length < cap; i++) {
    for (const el of roots[i].querySelectorAll(sel)) {
      if (out.length >= cap) break;
      const r = el.getBoundingClientRect();
      out.push({
        tag: el.tagName.toLowerCase(),
        text: (el.innerText || el.textContent || '').trim().slice(0, 120),
        href: el.getAttribute('href'),
        id: el.getAttribute('data-zq'),
        rect: {x: r.x, y: r.y, width: r.width, height: r.height},
      });
    }
    if (out.length >= cap) break;
    const hosts = document.createTreeWalker(roots[i], 1 /* NodeFilter.SHOW_ELEMENT */);
    for (let h = hosts.nextNode(); h; h = hosts.nextNode()) if (h.shadowRoot) roots.push(h.shadowRoot);
  }
  return out;
})()
