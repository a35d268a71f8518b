// Time to the first cards of a gallery page in headless Chromium: the page opened from its folder
// in a fresh tab, twenty times, each time the moment of the first contentful paint (the cards'
// text and the page's header) and the moment the last picture of the cards in view had arrived
// (the pictures follow the first frame), as the page's paint entry and the pictures' load events
// tell them, from the start of the navigation.
//   node bench/gallery_first_cards.mjs NODE_MODULES GALLERY_FOLDER [CHROMIUM]
// NODE_MODULES holds playwright-core, as the gallery's browser test installs it
// (build/tests/gallery/browser/node_modules).
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [modules, galleryDir, executablePath = '/usr/bin/chromium'] = process.argv.slice(2);
const { chromium } = createRequire(path.join(path.resolve(modules), 'index.js'))('playwright-core');
const url = pathToFileURL(path.join(galleryDir, 'index.html')).href;
const RUNS = 20;

const browser = await chromium.launch({
  executablePath, headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const paints = [], pictures = [], cardCounts = [];
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  // When each picture arrives, noted from before the page's own script.
  await context.addInitScript(() => {
    window.pictureArrived = new Map();
    const note = (event) => {
      if (event.target instanceof HTMLImageElement) window.pictureArrived.set(event.target, performance.now());
    };
    document.addEventListener('load', note, true);
    document.addEventListener('error', note, true);
  });
  for (let run = 0; run < RUNS; ++run) {
    const page = await context.newPage();
    await page.goto(url, { waitUntil: 'load' });
    const timing = await page.evaluate(async () => {
      const paint = performance.getEntriesByName('first-contentful-paint')[0] ?? await new Promise((done) =>
        new PerformanceObserver((list, observer) => {
          const entry = list.getEntriesByName('first-contentful-paint')[0];
          if (entry) { observer.disconnect(); done(entry); }
        }).observe({ type: 'paint', buffered: true }));
      // The pictures of the cards in view, once each has loaded (or failed).
      const inView = [...document.querySelectorAll('.thumb img')].filter((img) => {
        const box = img.parentElement.getBoundingClientRect();
        return box.bottom > 0 && box.top < innerHeight && box.right > 0 && box.left < innerWidth;
      });
      await Promise.all(inView.map((img) => img.decode().catch(() => {})));
      const arrived = inView.map((img) => window.pictureArrived.get(img) ?? Infinity);
      return { paint: paint.startTime, picture: Math.max(0, ...arrived),
               cards: document.querySelectorAll('.card').length };
    });
    paints.push(timing.paint);
    pictures.push(timing.picture);
    cardCounts.push(timing.cards);
    await page.close();
  }
} finally {
  await browser.close();
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log(`${cardCounts[0]} cards, ${RUNS} runs: first contentful paint median ${median(paints).toFixed(0)} ms ` +
            `(min ${Math.min(...paints).toFixed(0)}, max ${Math.max(...paints).toFixed(0)}); ` +
            `pictures of the cards in view arrived median ${median(pictures).toFixed(0)} ms`);
