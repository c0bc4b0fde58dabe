// Reference side of bench/speed.py: the same four operations through the
// browser automation library named in package.json, driving the same browser
// executable over the same pages. Prints one JSON object of summaries
// (milliseconds) on standard output. Benchmarks only; never run in CI.
//
// Usage: node speed.js BASE_URL ROUNDS BROWSER_EXECUTABLE [ROWS]   (ROWS: comma-separated
// names of launch, snapshot, navigate, todomvc, screenshot; all by default)
'use strict';
const { chromium } = require('playwright-core');

const [base, roundsText, executablePath, rowsText] = process.argv.slice(2);
const rows = new Set((rowsText || 'launch,snapshot,navigate,todomvc,screenshot').split(','));
const rounds = Math.max(1, Number(roundsText) || 15);
const launchOptions = { executablePath, headless: true, args: ['--no-sandbox'] };

function summary(times) {
  const t = [...times].sort((a, b) => a - b);
  const mid = t.length >> 1;
  const median = t.length % 2 ? t[mid] : (t[mid - 1] + t[mid]) / 2;
  return { median, mean: t.reduce((a, b) => a + b, 0) / t.length, min: t[0], max: t[t.length - 1], n: t.length };
}

async function timed(fn) {
  const start = performance.now();
  await fn();
  return performance.now() - start;
}

async function launchRow() {
  const times = [];
  for (let i = 0; i < rounds; i++) {
    let browser;
    times.push(await timed(async () => {
      browser = await chromium.launch(launchOptions);
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
      await page.goto('about:blank');
    }));
    await browser.close();
  }
  return summary(times);
}

async function todomvc(page) {
  await page.goto(base + '/todomvc.html');
  for (const title of ['buy milk', 'walk the dog', 'write the report']) {
    await page.fill('.new-todo', title);
    await page.press('.new-todo', 'Enter');
  }
  await page.click('.todo-list li .toggle');
  for (const href of ['#/active', '#/completed', '#/']) await page.click(`.filters a[href="${href}"]`);
  await page.click('.clear-completed');
}

async function main() {
  const out = {};
  if (rows.has('launch')) out.launch = await launchRow();
  const browser = await chromium.launch(launchOptions);
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });

  if (rows.has('snapshot')) {
    await page.goto(base + '/big.html');
    const miss = [];
    for (let i = 0; i < rounds; i++) {
      await page.evaluate((n) => document.body.setAttribute('data-round', String(n)), i);
      miss.push(await timed(() => page.locator('body').ariaSnapshot()));
    }
    out.snapshot = summary(miss);
  }

  if (rows.has('navigate')) {
    await page.goto(`${base}/sixty.html`);
    const nav = [];
    for (let i = 0; i < rounds; i++) {
      nav.push(await timed(() => page.goto(`${base}/sixty.html?n=${i}`, { waitUntil: 'load' })));
    }
    out.navigate = summary(nav);
  }

  const todo = [];
  for (let i = 0; rows.has('todomvc') && i < rounds; i++) {
    await page.goto(base + '/todomvc.html');
    await page.evaluate(() => { localStorage.clear(); location.hash = ''; });
    await page.goto('about:blank');
    todo.push(await timed(() => todomvc(page)));
    const left = await page.$$eval('.todo-list label', (ls) => ls.map((l) => l.textContent).join('|'));
    if (left !== 'walk the dog|write the report') throw new Error('todomvc ended with ' + left);
  }
  if (rows.has('todomvc')) out.todomvc = summary(todo);

  if (rows.has('screenshot')) {
    await page.setViewportSize({ width: 800, height: 600 });
    await page.goto(base + '/colours.html', { waitUntil: 'load' });
    await page.screenshot();
    const shots = [];
    for (let i = 0; i < rounds; i++) shots.push(await timed(() => page.screenshot({ type: 'png' })));
    out.screenshot = summary(shots);
  }

  await browser.close();
  process.stdout.write(JSON.stringify(out) + '\n');
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
