(function () {
  // Where the pointer, at (__FROM_X__, __FROM_Y__) of the top window, leaves
  // the control it is over on its way to (__TO_X__, __TO_Y__): the point of
  // that control's box nearest the target, a pixel inside, in the top
  // window's coordinates. A hand first moves within the item it is on (down
  // a menu bar's item into the menu below, across a menu item into its
  // submenu at the side); the straight way cuts over the item's neighbours,
  // and a menu that opens a submenu for each item the pointer enters closes
  // the one the target is in. null when the pointer is over no control (a
  // lettered element, one in the tab order, or one of the snapshot's tags
  // and roles), or when the target lies in that control's box.
  var fx = __FROM_X__, fy = __FROM_Y__, tx = __TO_X__, ty = __TO_Y__;
__FRAME_OFFSET__
__POINTER_REACH__
__INTERACTIVE_ROLES__
  var tags = {}, roles = {};
  for (var i = 0; i < INTERACTIVE_TAGS.length; i++) tags[INTERACTIVE_TAGS[i]] = true;
  for (var j = 0; j < CONTROL_ROLES.length; j++) roles[CONTROL_ROLES[j]] = true;
  function control(n) {
    if (n.nodeType !== 1) return false;
    var role = n.getAttribute('role');
    return n.hasAttribute('data-zq') || tags[n.localName] === true || n.tabIndex >= 0 ||
      (role !== null && roles[role.toLowerCase()] === true);
  }
  // The point in the coordinates of the document it falls in, followed into
  // the page's own frames: a menu inside a frame is one the pointer is over
  // there.
  var t = {x: 0, y: 0, s: 1};
  var hit = deepest(document, fx, fy);
  for (var depth = 0; hit && hit.localName === 'iframe' && depth < 16; depth++) {
    var doc = null;
    try { doc = hit.contentDocument; } catch (e) { doc = null; }
    if (!doc) break;
    var o = frameOffset(hit);
    if (!(o.s > 0)) break;
    t = {x: t.x + t.s * o.x, y: t.y + t.s * o.y, s: t.s * o.s};
    var inner = deepest(doc, (fx - t.x) / t.s, (fy - t.y) / t.s);
    if (!inner) break;
    hit = inner;
  }
  var n = hit;
  for (var up = 0; n && !control(n) && up < 4096; up++) n = n.assignedSlot || n.parentNode || n.host;
  if (!n || n.nodeType !== 1) return null;
  var r = n.getBoundingClientRect();
  var left = t.x + t.s * r.left, top = t.y + t.s * r.top;
  var right = t.x + t.s * r.right, bottom = t.y + t.s * r.bottom;
  if (!(right - left > 2 && bottom - top > 2)) return null;
  if (tx >= left && tx <= right && ty >= top && ty <= bottom) return null;
  return {x: Math.min(Math.max(tx, left + 1), right - 1), y: Math.min(Math.max(ty, top + 1), bottom - 1)};
})()
