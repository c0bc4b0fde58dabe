(function () {
  // Notes the timers the page's handlers set while the input about to be
  // sent is dispatched: a submenu or a tooltip opens from one a hover's moves
  // set (a 100 ms submenu delay, a 700 ms tooltip delay), a list applies a
  // drop from one its release set, and the caller's next look must find
  // that done. Only a timer set while an event of __KINDS__ is being
  // dispatched counts, with a delay of at most __MOST_MS__ ms: the page's
  // own clocks, intervals and the timers those timers set are not the
  // input's doing. The wrappers stay only from here to the first wait(),
  // which the caller makes right after its input. Answers true once they
  // are in place.
  var held = window.__zqHandlerTimers;
  if (held && typeof held.undo === 'function') held.undo();
  window.__zqHandlerTimers = null;
  var nativeSet = window.setTimeout, nativeClear = window.clearTimeout;
  if (typeof nativeSet !== 'function' || typeof nativeClear !== 'function') return false;
  var kinds = {}, listed = __KINDS__;
  for (var k = 0; k < listed.length; k++) kinds[listed[k]] = 1;
  // A timer is due at `due` and done once it ran or was cleared; one whose
  // time passed long ago without running counts as done too (its page may
  // have torn it down some other way).
  var timers = [], current = null;
  // The event being dispatched: window.event, which a handler inside a
  // shadow tree does not see set, so also the last one this capture saw
  // while it is still on its way (its phase drops to none once it is done).
  function seen(e) { current = e; }
  function moving() {
    var e = window.event;
    if (!(e && kinds[e.type])) e = current;
    return !!(e && kinds[e.type] && e.eventPhase !== 0);
  }
  function wrappedSet(fn, delay) {
    var ms = Number(delay) || 0;
    if (!moving() || typeof fn !== 'function' || !(ms <= __MOST_MS__)) {
      return nativeSet.apply(this, arguments);
    }
    var record = {id: 0, due: Date.now() + Math.max(ms, 0), done: false};
    var args = Array.prototype.slice.call(arguments);
    args[0] = function () {
      record.done = true;
      return fn.apply(this, arguments);
    };
    record.id = nativeSet.apply(this, args);
    timers.push(record);
    return record.id;
  }
  function wrappedClear(id) {
    for (var i = 0; i < timers.length; i++) {
      if (timers[i].id === id) timers[i].done = true;
    }
    return nativeClear.apply(this, arguments);
  }
  var types = Object.keys(kinds);
  for (var i = 0; i < types.length; i++) {
    window.addEventListener(types[i], seen, {capture: true, passive: true});
  }
  window.setTimeout = wrappedSet;
  window.clearTimeout = wrappedClear;
  var state = {};
  state.undo = function () {
    for (var i = 0; i < types.length; i++) window.removeEventListener(types[i], seen, {capture: true});
    if (window.setTimeout === wrappedSet) window.setTimeout = nativeSet;
    if (window.clearTimeout === wrappedClear) window.clearTimeout = nativeClear;
    current = null;
  };
  function left() {
    var now = Date.now(), n = 0;
    for (var i = 0; i < timers.length; i++) {
      if (!timers[i].done && now < timers[i].due + __LATE_MS__) n++;
    }
    return n;
  }
  // Takes the wrappers off and answers {noted, left}: how many timers the
  // moves set, and how many of them have not run yet, once none is left or
  // at most `ms` from now. A clear after this is not seen: such a timer
  // counts as left until its time passed.
  state.wait = function (ms) {
    state.undo();
    var answer = function () { return {noted: timers.length, left: left()}; };
    if (!left()) {
      window.__zqHandlerTimers = null;
      return answer();
    }
    var until = Date.now() + ms;
    // The browser's own promise: the page may have put another in its place.
    var NativePromise = (async function () {})().constructor;
    return new NativePromise(function (resolve) {
      (function poll() {
        if (!left() || Date.now() >= until) {
          if (!left()) window.__zqHandlerTimers = null;
          resolve(answer());
          return;
        }
        nativeSet(poll, 5);
      })();
    });
  };
  window.__zqHandlerTimers = state;
  return true;
})()
