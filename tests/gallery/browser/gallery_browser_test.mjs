// The gallery page of the fixture maps in headless Chromium: cards and pictures load from the
// folder alone, the search narrows as one types, filter and address agree, a card opens from the
// keyboard and cross-fades its screenshots, Escape closes it, game types in other letter case are
// one filter entry, and the hostile map's texts show as text without running or turning the text
// around them. Keeps a screenshot of the page beside it.
// node gallery_browser_test.mjs CHROMIUM GALLERY_FOLDER ARTEFACT_FOLDER
import { pathToFileURL } from 'node:url';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchChromium } from './browser.mjs';

const [chromiumPath, galleryDir, artefactDir] = process.argv.slice(2);
const pageUrl = pathToFileURL(path.join(galleryDir, 'index.html')).href;

let passed = 0;
let failed = 0;
function check(name, ok, detail) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    console.log(`FAILED: ${name}${detail === undefined ? '' : ': ' + JSON.stringify(detail)}`);
  }
}

// What the fixture maps are (gallery_fixture_maps.cpp, hostile_map.h).
const HOSTILE_FILE = 'Evil\uFFFD<i>"&\'\uFFFD\uFFFD.ut2';  // the override, a control, no UTF-8
const HOSTILE_TITLE = '<img src=x onerror="window.pwned=1">&amp;\'"</script>x';
const HOSTILE_AUTHOR = '</script><script>window.pwned=2</script><b>bold</b>&lt;WWW';
const HOSTILE_TYPE = '<svg onload=window.pwned=3>';
const ALL_FILES = ['BR-Nebula.ut2', 'CTF-Glacier.ut2', 'DM-RustBelt.ut2', 'DM-Sunset.ut2',
                   'DOM-Quarry.ut2', HOSTILE_FILE].sort();

const addressHash = (page) => page.evaluate(() => location.hash);
const visibleFiles = (page) => page.$$eval('.card', (cards) =>
  cards.filter((c) => !c.hidden && c.offsetParent !== null).map((c) => c.dataset.file).sort());

async function openPage(context, address = '') {
  const page = await context.newPage();
  const errors = [];
  const outside = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('request', (r) => { if (!r.url().startsWith('file:')) outside.push(r.url()); });
  await page.goto(pageUrl + address);
  return { page, errors, outside };
}

const browser = await launchChromium(chromiumPath);
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const { page, errors, outside } = await openPage(context);

  // Cards and pictures.
  check('one card per map, each with its file name', JSON.stringify(await page.$$eval('.card[data-file]',
    (cards) => cards.map((c) => c.dataset.file).sort())) === JSON.stringify(ALL_FILES),
    await page.$$eval('.card', (cards) => cards.map((c) => c.dataset.file)));
  // The pictures wait for the page's first frame, then load by themselves: every card is in view.
  check('the cards\' pictures follow the first frame', await page.waitForFunction(
    () => !document.documentElement.classList.contains('later'), null, { timeout: 5000 }).then(() => true, () => false));
  const cardPictures = (p) => p.$$eval('.thumb img', (images) => Promise.all(images.map((img) =>
    img.decode().then(() => ({ src: img.getAttribute('src'), width: img.naturalWidth, alt: img.alt,
                               shown: img.getBoundingClientRect().height > 0 }),
                      () => ({ src: img.getAttribute('src'), width: 0, alt: img.alt })))));
  const pictures = await cardPictures(page);
  check('five card pictures (one map has no screenshot)', pictures.length === 5, pictures);
  check('no broken card picture, each shown', pictures.every((p) => p.width === 192 && p.shown), pictures);
  // While the pictures wait, their boxes hold their place: nothing moves when they come.
  const boxes = await page.evaluate(() => {
    const root = document.documentElement;
    const heights = () => [...document.querySelectorAll('.card')].map((c) => c.getBoundingClientRect().height);
    const shown = heights();
    root.classList.add('later');
    const waiting = heights();
    root.classList.remove('later');
    return { shown, waiting };
  });
  check('cards keep their size while their pictures wait', JSON.stringify(boxes.shown) === JSON.stringify(boxes.waiting), boxes);
  check('every card picture has a text alternative', pictures.every((p) => p.alt.startsWith('Screenshot of ')), pictures);
  check('the map without screenshots shows its title', (await page.$eval('.card[data-file="DOM-Quarry.ut2"] .thumb',
    (e) => e.tagName + ' ' + e.textContent)) === 'SPAN Quarry');

  // Bad input: shown as text, nothing of it ran or became markup.
  const hostile = await page.evaluate((file) => {
    const card = [...document.querySelectorAll('.card')].find((c) => c.dataset.file === file);
    return card && {
      title: card.querySelector('.title').textContent,
      author: card.querySelector('.author').textContent,
      type: card.querySelector('.type').textContent,
      fileText: card.querySelector('.file').textContent,
      alt: card.querySelector('img').alt,
      // Each text set apart from the text around it, in what direction it may run.
      isolated: ['.title', '.author', '.type', '.file'].filter((selector) =>
        getComputedStyle(card.querySelector(selector)).unicodeBidi !== 'isolate'),
      pwned: window.pwned,
      scripts: document.querySelectorAll('script').length,
      markup: document.querySelectorAll('svg, b, i, img[src="x"], main script').length,
    };
  }, HOSTILE_FILE);
  check('the hostile map has its card', hostile !== undefined && hostile !== null);
  if (hostile) {
    check('hostile title shown as text', hostile.title.includes(HOSTILE_TITLE), hostile.title);
    check('hostile author shown as text', hostile.author.includes(HOSTILE_AUTHOR), hostile.author.slice(0, 80));
    check('hostile game type shown as text', hostile.type.includes(HOSTILE_TYPE), hostile.type);
    check('hostile file name shown as text', hostile.fileText === HOSTILE_FILE, hostile.fileText);
    check('hostile title in the alternative text', hostile.alt.includes(HOSTILE_TITLE), hostile.alt);
    check('the card\'s texts are set apart', hostile.isolated.length === 0, hostile.isolated);
    check('no script of the package ran', hostile.pwned === undefined);
    check('only the page\'s own three scripts', hostile.scripts === 3, hostile.scripts);
    check('no element made of package text', hostile.markup === 0, hostile.markup);
  }

  // The search narrows the cards as one types.
  await page.focus('#search');
  let before = ALL_FILES.length;
  for (const key of 'rust') {
    await page.keyboard.type(key);
    const shown = await visibleFiles(page);
    check(`typing "${key}" narrows the cards`, shown.length <= before && shown.length >= 1, shown);
    before = shown.length;
    if (key === 'u') check('"ru" finds Glacier Run and Rust Belt', JSON.stringify(shown) === JSON.stringify(['CTF-Glacier.ut2', 'DM-RustBelt.ut2']), shown);
  }
  check('"rust" finds Rust Belt alone', JSON.stringify(await visibleFiles(page)) === JSON.stringify(['DM-RustBelt.ut2']));
  check('the search stands in the address', await addressHash(page) === '#q=rust', await addressHash(page));

  // Filter and address agree, both ways.
  await page.fill('#search', '');
  // Rust Belt's "deathmatch" and Sunset's "DeathMatch" are one entry, of the first spelling.
  const deathMatchTypes = await page.$$eval('#type option', (options) =>
    options.map((o) => o.value).filter((value) => value.toLowerCase() === 'deathmatch'));
  check('one filter entry for both spellings of a game type', JSON.stringify(deathMatchTypes) === '["DeathMatch"]', deathMatchTypes);
  await page.selectOption('#type', 'DeathMatch');
  check('the filter shows the DeathMatch maps, of either spelling', JSON.stringify(await visibleFiles(page)) === JSON.stringify(['DM-RustBelt.ut2', 'DM-Sunset.ut2']));
  check('the filter stands in the address', await addressHash(page) === '#type=DeathMatch', await addressHash(page));
  await page.fill('#search', 'sun');
  check('search and filter together in the address', await addressHash(page) === '#q=sun&type=DeathMatch', await addressHash(page));
  check('search and filter together', JSON.stringify(await visibleFiles(page)) === JSON.stringify(['DM-Sunset.ut2']));
  const shared = await openPage(context, '#q=belt&type=DeathMatch');
  check('an address opens its view: search field', await shared.page.inputValue('#search') === 'belt');
  check('an address opens its view: filter', await shared.page.inputValue('#type') === 'DeathMatch');
  check('an address opens its view: cards', JSON.stringify(await visibleFiles(shared.page)) === JSON.stringify(['DM-RustBelt.ut2']));
  await shared.page.close();
  const otherCase = await openPage(context, '#type=deathmatch');
  check('an address\'s game type in other letter case finds its entry', await otherCase.page.inputValue('#type') === 'DeathMatch');
  check('... and its maps', JSON.stringify(await visibleFiles(otherCase.page)) === JSON.stringify(['DM-RustBelt.ut2', 'DM-Sunset.ut2']));
  await otherCase.page.close();
  await page.fill('#search', '');
  await page.selectOption('#type', '');
  await page.selectOption('#sort', 'size');
  check('sorting by size keeps every card', (await visibleFiles(page)).length === ALL_FILES.length);
  await page.selectOption('#sort', 'name');

  // A card opens from the keyboard; its screenshots cross-fade; Escape closes it.
  await page.focus('#search');
  let focused = '';
  for (let i = 0; i < 20 && focused !== 'BR-Nebula.ut2'; ++i) {
    await page.keyboard.press('Tab');
    focused = await page.evaluate(() => document.activeElement.closest('.card')?.dataset.file ?? '');
  }
  check('Tab reaches the card', focused === 'BR-Nebula.ut2', focused);
  await page.keyboard.press('Enter');
  check('Enter opens the card', await page.$eval('#detail', (d) => d.open));
  const shownSlide = () => page.$eval('.slide.shown', (img) => ({ src: img.getAttribute('src'), width: img.naturalWidth, alt: img.alt }));
  await page.waitForFunction(() => document.querySelector('.slide.shown').naturalWidth > 0);
  const firstSlide = await shownSlide();
  check('the first screenshot, 512 wide', firstSlide.src.endsWith('_0.png') && firstSlide.width === 512, firstSlide);
  check('its text alternative', firstSlide.alt === 'Screenshot 1 of 3 of Nebula Station', firstSlide.alt);
  check('the detail view names the map', await page.textContent('#detail-title') === 'Nebula Station');
  await page.waitForFunction(() => document.getElementById('slide-count').textContent === '2 of 3', null, { timeout: 4000 })
    .catch(() => {});
  const secondSlide = await shownSlide();
  check('two seconds on, the second screenshot', secondSlide.src.endsWith('_1.png') && secondSlide.width === 512, secondSlide);
  check('the counter follows', await page.textContent('#slide-count') === '2 of 3');
  await page.keyboard.press('Escape');
  check('Escape closes the card', !(await page.$eval('#detail', (d) => d.open)));
  check('the focus goes back to the card', await page.evaluate(() => document.activeElement.closest('.card')?.dataset.file) === 'BR-Nebula.ut2');

  // The hostile map's detail view: text, and still nothing ran.
  await page.click(`.card[data-index="${await page.evaluate((file) =>
    [...document.querySelectorAll('.card')].find((c) => c.dataset.file === file).dataset.index, HOSTILE_FILE)}"] .open`);
  check('hostile title in the detail view', (await page.textContent('#detail-title')).includes(HOSTILE_TITLE));
  check('hostile author in the detail view', (await page.textContent('#detail-author')).includes(HOSTILE_AUTHOR));
  check('hostile file name in the detail view', await page.textContent('#detail-file') === HOSTILE_FILE);
  const detailNotIsolated = await page.evaluate(() => ['#detail-title', '#detail-author', '#detail-type', '#detail-file']
    .filter((selector) => getComputedStyle(document.querySelector(selector)).unicodeBidi !== 'isolate'));
  check('the detail view\'s texts are set apart', detailNotIsolated.length === 0, detailNotIsolated);
  check('no script ran after opening it', await page.evaluate(() => window.pwned) === undefined);
  await page.keyboard.press('Escape');

  check('nothing from the network', outside.length === 0, outside);
  check('no script error', errors.length === 0, errors);
  await page.screenshot({ path: path.join(artefactDir, 'gallery-page.png'), fullPage: true });

  // The packages a map needs, which the script lists: each name set apart from the words after it.
  // The fixture's run has no game to check against; a copy of the page is given the list.
  const html = readFileSync(path.join(galleryDir, 'index.html'), 'utf8');
  const withNeeds = html.replace(/(<script type="application\/json" id="gallery-data">)(.*?)(<\/script>)/s,
    (all, open, data, close) => {
      const maps = JSON.parse(data);
      for (const map of maps) {
        map.needs = [{ name: '\u05D7\u05D1\u05D9\u05DC\u05D4', missing: true }, { name: 'Core', missing: false }];
      }
      return open + JSON.stringify(maps).replace(/[<>&]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0')) + close;
    });
  const needsPage = path.join(galleryDir, 'with-needs.html');
  writeFileSync(needsPage, withNeeds);
  const needsView = await context.newPage();
  await needsView.goto(pathToFileURL(needsPage).href);
  await needsView.click('.card[data-file="CTF-Glacier.ut2"] .open');
  const needs = await needsView.$$eval('#needs-list li', (items) => items.map((item) => {
    const name = item.querySelector('bdi');
    return { text: item.textContent, name: name && name.textContent,
             isolated: name !== null && getComputedStyle(name).unicodeBidi === 'isolate' };
  }));
  check('the needed packages listed, each name set apart', JSON.stringify(needs) === JSON.stringify([
    { text: '\u05D7\u05D1\u05D9\u05DC\u05D4 (missing)', name: '\u05D7\u05D1\u05D9\u05DC\u05D4', isolated: true },
    { text: 'Core', name: 'Core', isolated: true }]), needs);
  await needsView.close();
  await context.close();

  // Without JavaScript the cards still show; the controls, which need it, do not.
  const noScript = await browser.newContext({ javaScriptEnabled: false });
  const plain = (await openPage(noScript)).page;
  check('without JavaScript every card shows', (await visibleFiles(plain)).length === ALL_FILES.length);
  const plainPictures = await cardPictures(plain);
  check('without JavaScript the pictures show', plainPictures.length === 5 &&
    plainPictures.every((p) => p.width === 192 && p.shown), plainPictures);
  check('without JavaScript no dead controls', !(await plain.isVisible('#controls')));
  await noScript.close();

  // A phone's width: nothing wider than the screen, the detail view included.
  const phone = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true });
  const small = (await openPage(phone)).page;
  check('a phone\'s width needs no sideways scrolling', await small.evaluate(() => document.documentElement.scrollWidth) <= 360);
  await small.click('.card[data-file="CTF-Glacier.ut2"] .open');
  const box = await small.$eval('#detail', (d) => d.getBoundingClientRect().width);
  check('the detail view fits the phone', box <= 360, box);
  await phone.close();
} finally {
  await browser.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
