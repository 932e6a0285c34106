// Renders the corpus's web pages in the system's Chromium and writes, beside
// each screenshot, the words every visible text node shows with their boxes
// in the screenshot's pixels.
//
//   node web.js OUTPUT_DIR PAGES_JSON
//
// PAGES_JSON lists {name, program, url, scroll?} entries; each is taken light
// and dark, at 100 % in 1280 × 800 and at 125 % in 1920 × 1080.
'use strict';
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [outDir, pagesFile] = process.argv.slice(2);
const pages = JSON.parse(fs.readFileSync(pagesFile, 'utf8'));

const zooms = [
  {name: '100', width: 1280, height: 800, scale: 1},
  {name: '125', width: 1536, height: 864, scale: 1.25},
];

// Pages without a dark style of their own are darkened the way reader
// extensions do it; pages written for the corpus follow prefers-color-scheme.
const darkening = 'html{background:#fff;filter:invert(1) hue-rotate(180deg)}' +
  'img,video{filter:invert(1) hue-rotate(180deg)}';

// Runs in the page: the words of every visible text node, fragments of one
// word split over elements (highlighted code) joined again, each with the
// kind of element it stands in.
function visibleWords(theme) {
  const kindOf = (element) => {
    for (let e = element; e; e = e.parentElement) {
      if (e.dataset && e.dataset.kind) return e.dataset.kind;
      const tag = e.tagName.toLowerCase();
      if (['pre', 'code', 'kbd', 'samp', 'tt'].includes(tag)) return 'code-' + theme;
      if (tag === 'a') return 'link';
      if (tag === 'td' || tag === 'th') return 'table';
      if (tag === 'button') return 'button';
      if (tag === 'nav' || e.getAttribute('role') === 'navigation' ||
          /sphinxsidebar|related|toc|navigation|nav/.test(e.className || '') ||
          /toc|nav/.test(e.id || '')) return 'navigation';
    }
    return 'prose';
  };
  const shown = (element) => {
    for (let e = element; e; e = e.parentElement) {
      const style = getComputedStyle(e);
      if (style.visibility === 'hidden' || style.display === 'none' || style.opacity === '0') {
        return false;
      }
    }
    return true;
  };
  const W = innerWidth, H = innerHeight;
  const fragments = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node; (node = walker.nextNode());) {
    const text = node.data;
    if (!text.trim() || !node.parentElement || !shown(node.parentElement)) continue;
    const kind = kindOf(node.parentElement);
    const transform = getComputedStyle(node.parentElement).textTransform;
    for (const m of text.matchAll(/\S+/g)) {
      const range = document.createRange();
      range.setStart(node, m.index);
      range.setEnd(node, m.index + m[0].length);
      // A word broken over two lines gives two rectangles: each its own part.
      const rects = [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0);
      if (rects.length === 0) continue;
      const r = rects.reduce((a, b) => ({
        left: Math.min(a.left, b.left), top: Math.min(a.top, b.top),
        right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom)}));
      let word = m[0];
      if (transform === 'uppercase') word = word.toUpperCase();
      fragments.push({
        text: word, kind, left: r.left, top: r.top, right: r.right, bottom: r.bottom,
        joinsBefore: m.index === 0, joinsAfter: m.index + m[0].length === text.length,
      });
    }
  }
  // Fragments that touch on one line, with no space between them, are one word.
  const words = [];
  for (const f of fragments) {
    const last = words[words.length - 1];
    if (last && last.joinsAfter && f.joinsBefore && Math.abs(f.left - last.right) < 1.5 &&
        Math.min(f.bottom, last.bottom) - Math.max(f.top, last.top) > 0) {
      last.text += f.text;
      last.right = Math.max(last.right, f.right);
      last.top = Math.min(last.top, f.top);
      last.bottom = Math.max(last.bottom, f.bottom);
      last.joinsAfter = f.joinsAfter;
      continue;
    }
    words.push({...f});
  }
  // Placeholders and field values are no text nodes.
  for (const input of document.querySelectorAll('input, textarea')) {
    const text = input.value || input.placeholder;
    if (!text || !shown(input)) continue;
    const r = input.getBoundingClientRect();
    for (const w of text.split(/\s+/).filter(Boolean)) {
      words.push({text: w, kind: input.value ? 'form' : 'placeholder', left: r.left, top: r.top,
                  right: r.right, bottom: r.bottom, whole: false});
    }
  }
  // Words cut by the window's edge are neither to find nor wrong to find.
  return words.map((w) => ({
    text: w.text, kind: w.kind,
    box: [w.left, w.top, w.right - w.left, w.bottom - w.top],
    partial: w.left < 0 || w.top < 0 || w.right > W || w.bottom > H,
    exact: w.whole !== false,
  })).filter((w) => w.box[0] < W && w.box[1] < H && w.box[0] + w.box[2] > 0 &&
                    w.box[1] + w.box[3] > 0);
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--font-render-hinting=none', '--hide-scrollbars'],
  });
  try {
    for (const entry of pages) {
      for (const theme of ['light', 'dark']) {
        for (const zoom of zooms) {
          const page = await browser.newPage();
          await page.setViewport({width: zoom.width, height: zoom.height,
                                  deviceScaleFactor: zoom.scale});
          await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: theme}]);
          await page.goto(entry.url, {waitUntil: 'load'});
          if (theme === 'dark' && !entry.ownDarkTheme) await page.addStyleTag({content: darkening});
          if (entry.scroll) {
            await page.evaluate((s) => {
              const target = s.startsWith('#') ? document.querySelector(s) : null;
              if (target) target.scrollIntoView();
              else window.scrollTo(0, Number(s) * document.body.scrollHeight);
            }, entry.scroll);
          }
          const name = `${entry.name}-${theme}-${zoom.name}`;
          await page.screenshot({path: path.join(outDir, name + '.png')});
          const words = await page.evaluate(visibleWords, theme);
          const scaled = words.map((w) => ({...w, box: w.box.map((v) => Math.round(v * zoom.scale))}));
          fs.writeFileSync(path.join(outDir, name + '.json'), JSON.stringify({
            program: entry.program, theme, source: 'web',
            width: Math.round(zoom.width * zoom.scale), height: Math.round(zoom.height * zoom.scale),
            words: scaled,
          }));
          await page.close();
          process.stdout.write(name + '\n');
        }
      }
    }
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
