(() => {
  const sel = __SELECTOR__;
  const limit = __LIMIT__;
  const out = [];
  for (const el of document.querySelectorAll(sel)) {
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
  return out;
})()
