'use strict';
// The inspector's panel in the page: the player draws it (F2 or the button toggles it) and
// hands it here; it goes beside the picture when the page is wide enough, over it otherwise.
(() => {
  const WIDTH = 640;
  const panel = document.getElementById('inspector');
  const context = panel.getContext('2d');
  let image = null;
  let beside = false;
  const button = document.getElementById('inspect');

  function place() {
    const want = !panel.hidden && window.innerWidth - WIDTH >= (window.innerHeight * 2) / 3;
    if (want === beside) return;
    beside = want;
    document.body.classList.toggle('inspector-beside', beside);
    window.dispatchEvent(new Event('resize')); // the picture takes the room that is left
  }
  window.addEventListener('resize', place);

  window.globzInspector = {
    // The room the panel takes right of the picture.
    besideWidth: () => (beside ? WIDTH : 0),
    show(rgba, width, height) {
      if (!image || image.width !== width || image.height !== height) {
        image = new ImageData(width, height);
        panel.width = width;
        panel.height = height;
      }
      image.data.set(rgba);
      context.putImageData(image, 0, 0);
      if (panel.hidden) {
        panel.hidden = false;
        button.setAttribute('aria-pressed', 'true');
        place();
      }
    },
    hide() {
      if (panel.hidden) return;
      panel.hidden = true;
      button.setAttribute('aria-pressed', 'false');
      place();
    },
    shown: () => !panel.hidden,
  };

  // The button is F2 pressed: the page sends it to the player as every key.
  button.addEventListener('click', (e) => {
    e.currentTarget.blur();
    for (const type of ['keydown', 'keyup'])
      window.dispatchEvent(new KeyboardEvent(type, { code: 'F2', key: 'F2' }));
  });
})();
