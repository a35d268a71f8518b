// The cards' pictures wait for the page's first frame: the text of the cards in view is painted
// without waiting for their pictures, whose loading and drawing would otherwise hold it up by
// about a quarter. Until then the pictures are left out (html.later; their boxes keep their place).
// An animation frame's callbacks run before that frame is painted, and the task queued from the
// first one runs after it. Without JavaScript the pictures load at once.
(function () {
  'use strict';
  if (!window.requestAnimationFrame) return;
  var root = document.documentElement;
  root.classList.add('later');
  requestAnimationFrame(function () {
    setTimeout(function () { root.classList.remove('later'); }, 0);
  });
})();
