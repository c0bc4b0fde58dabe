// A promise answered at the page's next frame ("frame"), or after 50 ms
// ("timer") where none comes first: a page in the background draws no
// frames, and a busy machine draws late.
new Promise(function (r) {
  requestAnimationFrame(function () { r('frame'); });
  setTimeout(function () { r('timer'); }, 50);
})
