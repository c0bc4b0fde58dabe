// The rows of the first data table a reader sees, each a list of cell texts:
// a closed date picker's calendar, or the rows a filter hid, are no data of
// the page. Grids drawn with the table roles count as tables. A table that
// holds only a header (a data grid whose header stays put over a body that
// scrolls, drawn as two tables) is read with the body table that follows it
// in the same grid. Rows a grid numbers with aria-rowindex come in the order
// it shows them, and the parts of one row a grid draws in several tables
// (frozen row numbers over the main table) read as that one row. Tables of
// components and same-origin frames come after the document's own, as the
// page text reads them.
(function () {
__PAGE_ROOTS__
  function shown(e) {
    return e.getClientRects().length > 0 &&
      (typeof e.checkVisibility !== 'function' || e.checkVisibility({visibilityProperty: true}));
  }
  var CELLS = '[role=cell],[role=gridcell],[role=columnheader],[role=rowheader]';
  var tables = allOf('table,[role=table],[role=grid],[role=treegrid]').filter(shown);
  var t = tables[0];
  if (!t) return [];
  // Every row, the hidden ones too: a cell that spans rows counts them.
  function rowsOf(x) {
    if (x.localName === 'table') return Array.prototype.slice.call(x.rows);
    return Array.prototype.filter.call(x.querySelectorAll('[role=row]'), function (r) {
      return r.closest('[role=table],[role=grid],[role=treegrid]') === x;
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
  if (t.localName === 'table' && next && next.localName === 'table' &&
      !rows.filter(shown).some(holdsData)) {
    var grid = t.parentElement && t.parentElement.parentElement && t.parentElement.parentElement.parentElement;
    if (grid && grid.contains(next)) {
      // The body table repeats the header, drawn with no height, to size its columns.
      var body = rowsOf(next).filter(function (r) { return r.parentNode.localName !== 'thead'; });
      if (body.filter(shown).some(holdsData)) rows = rows.concat(body);
    }
  }
  // A control reads as what it shows: innerText gives a select as all its
  // options and a text field as nothing, so a cart's quantity column read
  // the same in every row. A cell that holds one is read along its tree,
  // its other parts by innerText as before, in the order they come; a
  // plain cell is read by innerText alone.
  var FIELD = /^(text|search|email|url|tel|number)$/;
  function showsValue(e) {
    return e.localName === 'select' || e.localName === 'textarea' ||
      (e.localName === 'input' && FIELD.test(e.type));
  }
  function holdsControl(e) {
    return Array.prototype.some.call(e.querySelectorAll('select,textarea,input'), showsValue);
  }
  // A cell drawn in a shadow root shows what its slots are given (a data
  // grid renders its cells there and slots each one's content in from the
  // page), which its own innerText leaves out.
  function holdsSlot(e) { return e.querySelector('slot') !== null; }
  function childrenOf(e) {
    if (e.localName !== 'slot') return Array.prototype.slice.call(e.childNodes);
    return e.assignedNodes({flatten: true});
  }
  function valueOf(e) {
    if (typeof e.checkVisibility === 'function' &&
        !e.checkVisibility({visibilityProperty: true, opacityProperty: true})) return '';
    if (e.localName !== 'select') return e.value;
    return Array.prototype.map.call(e.selectedOptions, function (o) { return o.label; }).join(', ');
  }
  function controlText(c) {
    var parts = [];
    (function visit(parent) {
      var kids = childrenOf(parent);
      for (var i = 0; i < kids.length; i++) {
        var n = kids[i];
        if (n.nodeType === 3) {
          parts.push(n.data.replace(/\s+/g, ' '));
          continue;
        }
        if (n.nodeType !== 1) continue;
        var display = (n.ownerDocument.defaultView || window).getComputedStyle(n).display;
        // Drawn nothing, unless it only passes its children on.
        if (display === 'none' || (display !== 'contents' && n.getClientRects().length === 0)) continue;
        if (showsValue(n)) {
          parts.push(' ', valueOf(n), ' ');
          continue;
        }
        var line = /^(inline|contents)/.test(display) ? '' : '\n';
        parts.push(line);
        if (display === 'contents' || holdsControl(n) || holdsSlot(n)) visit(n);
        else parts.push(n.innerText);
        parts.push(line);
      }
    })(c);
    return parts.join('').replace(/ {2,}/g, ' ').replace(/ *\n[ \n]*/g, '\n').trim();
  }
  function textOf(c) { return holdsControl(c) || holdsSlot(c) ? controlText(c) : c.innerText || ''; }
  function spans(c) { return c.colSpan > 1 || (typeof c.rowSpan === 'number' && c.rowSpan !== 1); }
  function colIndex(c) {
    var n = Number(c.getAttribute('aria-colindex'));
    return Number.isInteger(n) && n >= 1 ? n : null;
  }
  // keys[i][n]: the aria-colindex of row i's n-th text, or null.
  var texts;
  var keys = [];
  if (rows.some(function (r) { return r.localName === 'tr' && cellsOf(r).some(spans); })) {
    // A cell that spans columns or rows stands in each place it covers:
    // read without that, the cells after it would move under other
    // columns' headers. pending[c] holds the text a cell of an earlier row
    // carries down column c, and for how many more rows.
    var pending = [];
    texts = rows.map(function (r, i) {
      var out = [];
      var key = [];
      keys.push(key);
      var col = 0;
      var left = rows.length - i;
      function carried() {
        while (pending[col] && pending[col].rows > 0) {
          out[col] = pending[col].text;
          key[col] = pending[col].key;
          pending[col].rows--;
          col++;
        }
      }
      cellsOf(r).forEach(function (c) {
        carried();
        var text = textOf(c);
        var first = colIndex(c);
        var across = Math.min(Math.max(c.colSpan | 0, 1), 1000);
        // A row span of 0 reaches to the end of the table.
        var down = c.rowSpan | 0;
        down = down === 0 ? left : Math.min(Math.max(down, 1), left);
        for (var k = 0; k < across; k++, col++) {
          out[col] = text;
          key[col] = first === null ? null : first + k;
          pending[col] = down > 1 ? {text: text, key: key[col], rows: down - 1} : null;
        }
      });
      for (var p = col; p < pending.length; p++) {
        if (pending[p] && pending[p].rows > 0) {
          out[p] = pending[p].text;
          key[p] = pending[p].key;
          pending[p].rows--;
        }
      }
      for (var h = 0; h < out.length; h++) {
        if (out[h] === undefined) out[h] = '';
        if (key[h] === undefined) key[h] = null;
      }
      return out;
    });
  } else {
    texts = rows.map(function (r) {
      keys.push(cellsOf(r).map(colIndex));
      return cellsOf(r).map(textOf);
    });
  }
  // A data grid that sorts leaves its row elements where they were and moves
  // each on screen (transform: translateY); aria-rowindex says where a row
  // stands. The rows that carry one are read in that order, in the places
  // such rows hold; the others keep theirs. The texts were taken in the
  // document's order, the one a row span follows.
  function rowIndex(r) {
    var n = Number(r.getAttribute('aria-rowindex'));
    return Number.isInteger(n) && n >= 1 ? n : null;
  }
  var order = rows.map(function (r, i) { return i; });
  var placed = order.filter(function (i) { return rowIndex(rows[i]) !== null; });
  var byIndex = placed.slice().sort(function (a, b) { return rowIndex(rows[a]) - rowIndex(rows[b]); });
  placed.forEach(function (slot, k) { order[slot] = byIndex[k]; });
  // A grid with frozen parts draws them as clones of its main table laid
  // over it (the row numbers at the left, the header at the top), or as
  // separate row containers; each part of a row carries the row's
  // aria-rowindex. Read as rows of their own, the row numbers came between
  // the data rows. A clone with nothing to show is kept at no size.
  function clippedAway(r) {
    for (var e = r.parentElement; e && e !== t; e = e.parentElement) {
      var box = e.getBoundingClientRect();
      if ((box.width === 0 || box.height === 0) &&
          (e.localName === 'table' ||
           (e.ownerDocument.defaultView || window).getComputedStyle(e).overflow !== 'visible')) {
        return true;
      }
    }
    return false;
  }
  var groups = [];
  var groupOf = {};
  order.forEach(function (i) {
    var r = rows[i];
    if (!shown(r) || clippedAway(r)) return;
    var n = rowIndex(r);
    var group = n === null ? null : groupOf[n];
    // Rows of one container that share an index are the page's own mistake,
    // not parts of one row.
    if (group && !group.some(function (j) { return rows[j].parentNode === r.parentNode; })) {
      group.push(i);
      return;
    }
    group = [i];
    if (n !== null) groupOf[n] = group;
    groups.push(group);
  });
  function left(i) {
    var first = cellsOf(rows[i])[0];
    return (first || rows[i]).getBoundingClientRect().left;
  }
  // Numbered cells stand in their columns, and a clone's copy of a cell of
  // the main table is read once: the copy that shows text, as the clone is
  // drawn over the original. Cells with no number go part by part from the
  // left.
  function joined(group) {
    if (group.length === 1) return texts[group[0]];
    var numbered = group.every(function (i) {
      return keys[i].every(function (k) { return k !== null; });
    });
    if (!numbered) {
      return group.slice().sort(function (a, b) { return left(a) - left(b); })
        .reduce(function (out, i) { return out.concat(texts[i]); }, []);
    }
    var byColumn = new Map();
    group.forEach(function (i) {
      keys[i].forEach(function (k, n) {
        var text = texts[i][n];
        if (!byColumn.has(k) || (!byColumn.get(k).trim() && text.trim())) byColumn.set(k, text);
      });
    });
    return Array.from(byColumn.keys()).sort(function (a, b) { return a - b; })
      .map(function (k) { return byColumn.get(k); });
  }
  return groups.map(joined);
})()
