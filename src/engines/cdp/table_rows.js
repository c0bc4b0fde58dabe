// The rows of the first data table a reader sees, each a list of cell texts:
// a closed date picker's calendar, or the rows a filter hid, are no data of
// the page. Grids drawn with the table roles count as tables. A table that
// holds only a header (a data grid whose header stays put over a body that
// scrolls, drawn as two tables) is read with the body table that follows it
// in the same grid.
(function () {
  function shown(e) {
    return e.getClientRects().length > 0 &&
      (typeof e.checkVisibility !== 'function' || e.checkVisibility({visibilityProperty: true}));
  }
  var CELLS = '[role=cell],[role=gridcell],[role=columnheader],[role=rowheader]';
  var tables = Array.prototype.filter.call(
    document.querySelectorAll('table,[role=table],[role=grid],[role=treegrid]'), shown);
  var t = tables[0];
  if (!t) return [];
  function rowsOf(x) {
    if (x.localName === 'table') return Array.prototype.filter.call(x.rows, shown);
    return Array.prototype.filter.call(x.querySelectorAll('[role=row]'), function (r) {
      return r.closest('[role=table],[role=grid],[role=treegrid]') === x && shown(r);
    });
  }
  function cellsOf(r) {
    if (r.localName === 'tr') return Array.prototype.slice.call(r.cells);
    return Array.prototype.filter.call(r.querySelectorAll(CELLS), function (c) {
      return c.closest('[role=row]') === r;
    });
  }
  function holdsData(r) {
    return cellsOf(r).some(function (c) {
      return c.localName === 'td' ? c.getAttribute('role') !== 'columnheader' :
        c.getAttribute('role') === 'cell' || c.getAttribute('role') === 'gridcell';
    });
  }
  var rows = rowsOf(t);
  var next = tables[1];
  if (t.localName === 'table' && next && next.localName === 'table' && !rows.some(holdsData)) {
    var grid = t.parentElement && t.parentElement.parentElement && t.parentElement.parentElement.parentElement;
    if (grid && grid.contains(next)) {
      // The body table repeats the header, drawn with no height, to size its columns.
      var body = rowsOf(next).filter(function (r) { return r.parentNode.localName !== 'thead'; });
      if (body.some(holdsData)) rows = rows.concat(body);
    }
  }
  return rows.map(function (r) {
    return cellsOf(r).map(function (c) { return c.innerText || ''; });
  });
})()
