// The gallery's search, filter, sort and detail view. Every text of a map is set with
// textContent, never as markup: the texts are bytes of the packages.
(function () {
  'use strict';
  var SLIDE_INTERVAL_MS = 2000;  // as the program's slideshow

  var maps = JSON.parse(document.getElementById('gallery-data').textContent);
  var list = document.getElementById('cards');
  var cards = Array.prototype.slice.call(list.querySelectorAll('.card'));
  var search = document.getElementById('search');
  var typeSelect = document.getElementById('type');
  var sortSelect = document.getElementById('sort');
  var count = document.getElementById('count');
  var nothing = document.getElementById('nothing');
  var dialog = document.getElementById('detail');
  var slides = [document.getElementById('slide-a'), document.getElementById('slide-b')];
  var slideNone = document.getElementById('slide-none');
  var slideCount = document.getElementById('slide-count');
  var searchText = cards.map(function (card) {
    var map = maps[+card.dataset.index];
    return (map.title + '\n' + map.author + '\n' + map.file).toLowerCase();
  });
  document.getElementById('controls').hidden = false;

  // The view: search text, game type and order, as the address holds them (#q=...&type=...).
  function readAddress() {
    var params = new URLSearchParams(location.hash.replace(/^#/, ''));
    return { q: params.get('q') || '', type: params.get('type') || '', sort: params.get('sort') || 'name' };
  }

  function writeAddress(view) {
    var params = new URLSearchParams();
    if (view.q) params.set('q', view.q);
    if (view.type) params.set('type', view.type);
    if (view.sort !== 'name') params.set('sort', view.sort);
    var hash = params.toString();
    if (hash !== location.hash.replace(/^#/, '')) location.replace('#' + hash);
  }

  function currentView() {
    return { q: search.value, type: typeSelect.value, sort: sortSelect.value };
  }

  // Selects `value`, added when missing. A game type finds its entry also in other letter case:
  // the filter takes types that differ only in case for one.
  function selectValue(select, value, anyCase) {
    var wanted = anyCase ? value.toLowerCase() : value;
    for (var i = 0; i < select.options.length; ++i) {
      var given = select.options[i].value;
      if ((anyCase ? given.toLowerCase() : given) === wanted) { select.selectedIndex = i; return; }
    }
    var option = document.createElement('option');
    option.value = value;
    option.textContent = value;
    select.appendChild(option);
    select.value = value;
  }

  function compare(sort) {
    return function (a, b) {
      var ma = maps[+a.dataset.index], mb = maps[+b.dataset.index];
      if (sort === 'size') return mb.size - ma.size || ma.name.localeCompare(mb.name);
      if (sort === 'author') return ma.author.localeCompare(mb.author) || ma.name.localeCompare(mb.name);
      return ma.name.localeCompare(mb.name) || ma.file.localeCompare(mb.file);
    };
  }

  var shownSort = 'name';
  function show(view) {
    var words = view.q.toLowerCase().split(/\s+/).filter(Boolean);
    var shown = 0;
    cards.forEach(function (card, i) {
      var map = maps[+card.dataset.index];
      var text = searchText[i];
      var match = (!view.type || map.type === view.type) &&
          words.every(function (word) { return text.indexOf(word) >= 0; });
      card.hidden = !match;
      if (match) ++shown;
    });
    if (view.sort !== shownSort) {
      var ordered = cards.slice().sort(compare(view.sort));
      var fragment = document.createDocumentFragment();
      ordered.forEach(function (card) { fragment.appendChild(card); });
      list.appendChild(fragment);
      shownSort = view.sort;
    }
    count.textContent = shown === cards.length ? cards.length + ' maps' : shown + ' of ' + cards.length + ' maps';
    nothing.hidden = shown !== 0;
  }

  function fromAddress() {
    var view = readAddress();
    search.value = view.q;
    selectValue(typeSelect, view.type, true);
    selectValue(sortSelect, view.sort === 'author' || view.sort === 'size' ? view.sort : 'name');
    show(currentView());
  }

  function fromControls() {
    var view = currentView();
    show(view);
    writeAddress(view);
  }

  search.addEventListener('input', fromControls);
  typeSelect.addEventListener('change', fromControls);
  sortSelect.addEventListener('change', fromControls);
  document.getElementById('controls').addEventListener('submit', function (e) { e.preventDefault(); });
  window.addEventListener('hashchange', fromAddress);

  // The detail view: every screenshot large, cross-fading to the next every two seconds.
  var timer = 0, current = 0, front = 0, pictures = [], name = '', opener = null;

  function setText(id, text) { document.getElementById(id).textContent = text; }

  function counterText() {
    return pictures.length > 1 ? (current + 1) + ' of ' + pictures.length : '';
  }

  function altText(index) {
    return 'Screenshot ' + (index + 1) + ' of ' + pictures.length + ' of ' + name;
  }

  function nextSlide() {
    var next = (current + 1) % pictures.length;
    var incoming = slides[1 - front];
    incoming.onload = function () {
      incoming.onload = null;
      incoming.classList.add('shown');
      slides[front].classList.remove('shown');
      front = 1 - front;
      current = next;
      slideCount.textContent = counterText();
    };
    incoming.alt = altText(next);
    incoming.src = pictures[next];
  }

  function openMap(card) {
    var map = maps[+card.dataset.index];
    opener = card.querySelector('.open');
    pictures = map.pictures;
    name = map.name;
    current = 0;
    front = 0;
    setText('detail-title', map.name);
    setText('detail-author', map.author);
    setText('detail-type', map.gameType);
    setText('detail-file', map.file);
    setText('detail-size', map.sizeText);
    slides.forEach(function (slide) { slide.onload = null; slide.classList.remove('shown'); slide.removeAttribute('src'); slide.alt = ''; });
    slideNone.hidden = pictures.length !== 0;
    if (pictures.length) {
      slides[0].src = pictures[0];
      slides[0].alt = altText(0);
      slides[0].classList.add('shown');
    }
    slideCount.textContent = counterText();
    var needs = document.getElementById('needs');
    var needsList = document.getElementById('needs-list');
    needsList.textContent = '';
    needs.hidden = !map.needs;
    if (map.needs) {
      document.getElementById('needs-newer').hidden = !map.newerThanGame;
      map.needs.forEach(function (need) {
        // The name apart from the words after it, whatever its script's direction.
        var item = document.createElement('li');
        var name = document.createElement('bdi');
        name.textContent = need.name;
        item.appendChild(name);
        if (need.missing) {
          item.appendChild(document.createTextNode(' (missing)'));
          item.className = 'missing';
        }
        needsList.appendChild(item);
      });
    }
    dialog.showModal();
    if (pictures.length > 1) timer = setInterval(nextSlide, SLIDE_INTERVAL_MS);
  }

  dialog.addEventListener('close', function () {
    clearInterval(timer);
    timer = 0;
    if (opener) opener.focus();
  });
  document.getElementById('close').addEventListener('click', function () { dialog.close(); });
  dialog.addEventListener('click', function (e) { if (e.target === dialog) dialog.close(); });
  list.addEventListener('click', function (e) {
    var card = e.target.closest('.card');
    if (card) openMap(card);
  });

  fromAddress();
})();
