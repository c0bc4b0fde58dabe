  // The text an element shows where innerText misses it: innerText neither
  // enters a shadow root nor follows a slot to the content the page puts
  // there, so a web component's button, labelled by the text slotted into
  // it, would read as empty. An element with an open shadow root, or one
  // that holds a slot, is read along the tree as drawn, its white space
  // collapsed. null for any other element (its innerText tells it all).
  function shownText(el) {
    var root = el.shadowRoot;
    if (!root && (typeof el.querySelector !== 'function' || el.querySelector('slot') === null)) {
      return null;
    }
    var view = (el.ownerDocument && el.ownerDocument.defaultView) || window;
    var parts = [];
    var left = 5000;  // nodes: a component of any size costs no more
    function visit(parent) {
      for (var c = parent.firstChild; c && left > 0; c = c.nextSibling) take(c);
    }
    function take(n) {
      left--;
      if (n.nodeType === 3) {
        parts.push(n.data);
        return;
      }
      if (n.nodeType !== 1) return;
      var tag = n.localName;
      if (tag === 'slot') {
        var shown = n.assignedNodes({flatten: true});
        if (shown.length === 0) visit(n);
        for (var i = 0; i < shown.length && left > 0; i++) take(shown[i]);
        return;
      }
      if (tag === 'style' || tag === 'script' || tag === 'template') return;
      // Drawn nothing, unless it only passes its children on.
      if (n.getClientRects().length === 0 && view.getComputedStyle(n).display !== 'contents') return;
      if (n.shadowRoot) {
        visit(n.shadowRoot);
        return;
      }
      var t = typeof n.querySelector === 'function' && n.querySelector('slot') === null ?
        n.innerText : undefined;
      if (typeof t === 'string') {
        parts.push(t);
      } else if (tag === 'text') {
        parts.push(n.textContent || '');  // an SVG text element
      } else {
        visit(n);  // one that holds a slot, or an SVG drawing's parts
      }
    }
    visit(root || el);
    return parts.join(' ').replace(/\s+/g, ' ').trim();
  }
  // Text as a reader sees it: white space collapsed, and without the
  // characters that draw nothing (an empty styled select shows a zero-width
  // space to keep its height).
  function readable(t) {
    return String(t).replace(/[\u200b-\u200d\u2060\ufeff]/g, '').replace(/\s+/g, ' ').trim();
  }
  // Whether a text draws nothing: a test that stops at its first character
  // for the text of nearly every element.
  function blank(t) { return /^[\s\u200b-\u200d\u2060\ufeff]*$/.test(t); }
  // The first token of an element's role, lower case.
  function roleOf(el) {
    if (typeof el.getAttribute !== 'function') return '';
    return (el.getAttribute('role') || '').trim().split(/\s+/)[0].toLowerCase();
  }
  // A box that chooses from a list: a combobox, or a text field that says it
  // pops a list up (or completes from one) and names the list it controls
  // or owns, as a library that leaves the role off draws one.
  function choosesFromList(el) {
    var role = roleOf(el);
    if (role === 'combobox') return true;
    if (role !== '' && role !== 'textbox' && role !== 'searchbox') return false;
    var popup = (el.getAttribute('aria-haspopup') || '').trim().toLowerCase();
    var completes = (el.getAttribute('aria-autocomplete') || '').trim().toLowerCase();
    if (popup !== 'listbox' && completes !== 'list' && completes !== 'both') return false;
    var root = typeof el.getRootNode === 'function' ? el.getRootNode() : el.ownerDocument;
    if (!root || typeof root.getElementById !== 'function') return false;
    var ids = ((el.getAttribute('aria-controls') || '') + ' ' + (el.getAttribute('aria-owns') || ''))
      .trim();
    if (ids === '') return false;
    ids = ids.split(/\s+/);
    for (var i = 0; i < ids.length && i < 10; i++) {
      var list = root.getElementById(ids[i]);
      if (list && roleOf(list) === 'listbox') return true;
    }
    return false;
  }
  // A box that is ticked or chosen: its value is what a form sends, never
  // what it shows (a drawn switch's "on", a plan's "pro").
  function isBox(el) {
    var role = roleOf(el);
    if (role === 'checkbox' || role === 'radio' || role === 'switch') return true;
    return el.localName === 'input' && (el.type === 'checkbox' || el.type === 'radio');
  }
  // A field, or a widget that takes a value as one does.
  function isField(el) {
    var tag = el.localName;
    if (tag === 'textarea' || tag === 'select') return true;
    if (tag === 'input') {
      var type = String(el.type);
      return type !== 'button' && type !== 'submit' && type !== 'reset' && type !== 'image' &&
        type !== 'hidden';
    }
    return ' combobox textbox searchbox spinbutton listbox slider checkbox radio switch '
      .indexOf(' ' + roleOf(el) + ' ') >= 0;
  }
  // What a field's labels say: the elements its aria-labelledby names, in
  // order and leaving itself out (a drawn select names its label and its own
  // chosen text), else its <label>s, else a <label> around a drawn box that
  // labels no other field. '' where they say nothing. A label reads as it
  // is drawn (a component's label shows the text slotted into it), and one
  // the page does not draw by its text content, as innerText reads it.
  function labelOf(el) {
    function said(n) { return shownText(n) || n.innerText || n.textContent || ''; }
    // Ids name elements of the field's own tree (its document or shadow root).
    var root = typeof el.getRootNode === 'function' ? el.getRootNode() : el.ownerDocument;
    var parts = [];
    var ids = (el.getAttribute('aria-labelledby') || '').trim();
    if (ids !== '') {
      ids = ids.split(/\s+/);
      for (var i = 0; i < ids.length && i < 20; i++) {
        var by = root && typeof root.getElementById === 'function' ? root.getElementById(ids[i]) : null;
        if (by && by !== el) parts.push(said(by));
      }
    }
    var name = readable(parts.join(' '));
    if (name !== '') return name;
    var labels = el.labels;
    if (!labels && typeof el.closest === 'function') {
      var around = el.closest('label');
      labels = around && !around.control ? [around] : null;
    }
    for (var j = 0; labels && j < labels.length && j < 20; j++) {
      parts.push(said(labels[j]));
    }
    return readable(parts.join(' '));
  }
  // The name a reader is given for an element that shows no text: a
  // field's label (labelOf), else an image's alt, else the alts of the
  // images it holds (a logo link, a map marker's button), else its title (an
  // icon button). '' for an element with an aria-label, which names it in a
  // field of its own, and for a field with no label, whose text is what is
  // typed into it and not its tooltip. Images the page does not draw (the
  // dark-mode logo beside the light one) name nothing; a few are read, not a
  // gallery's every one.
  function nameOf(el) {
    if (typeof el.getAttribute !== 'function') return '';
    var label = el.getAttribute('aria-label');
    if (label !== null && label.trim() !== '') return '';
    if (isField(el)) {
      var given = labelOf(el);
      if (given !== '') return given;
    }
    var tag = el.localName;
    if (tag === 'textarea' || tag === 'select' || el.isContentEditable === true) return '';
    var name = '';
    if (tag === 'img' || tag === 'area') {
      name = el.getAttribute('alt') || '';
    } else if (tag === 'input') {
      var type = String(el.type);
      if (type === 'image') name = el.getAttribute('alt') || '';
      else if (type !== 'button' && type !== 'submit' && type !== 'reset') return '';
    } else if (typeof el.getElementsByTagName === 'function') {
      var images = el.getElementsByTagName('img');
      for (var i = 0, img; i < 20 && name.length < 200 && (img = images[i]); i++) {
        var alt = (img.getAttribute('alt') || '').trim();
        if (alt !== '' && img.getClientRects().length > 0) name += (name ? ' ' : '') + alt;
      }
    }
    name = name.trim();
    // A label for a control that shows nothing and is named by its
    // aria-label (a rating's star) stands for it under that name.
    if (name === '' && tag === 'label' && el.control) {
      var said = (el.control.getAttribute('aria-label') || '').trim();
      if (said !== '') return said;
    }
    return name !== '' ? name : (el.getAttribute('title') || '').trim();
  }
  // The text an element shows, else its value, else its text content;
  // trimmed. A list item's value is its number in the list, which it does
  // not show (an empty option of a drawn list read as "0"), and a box's
  // value is what its form sends.
  function ownText(el) {
    var t = shownText(el);
    if (!t) t = el.innerText;
    if (!t && 'value' in el && el.value !== undefined && el.value !== null &&
        el.localName !== 'li' && !isBox(el))
      t = String(el.value);
    if (!t) t = el.textContent || '';
    return String(t).trim();
  }
  // What a select drawn around a combobox shows as chosen: a search box that
  // stays empty, with the choice drawn beside it inside the widget's wrapper
  // (a single value, or tags that each hold a remove button). Read from the
  // nearest of a few enclosing elements that draws any text, never past one
  // that holds another field. A text drawn as no choice is left out: a
  // placeholder the box names as its description, or one greyed as no typed
  // text is (a tag is drawn as it likes). Tags are joined by ", ". '' for
  // anything else, and where nothing is chosen. `drawn` answers instead
  // whether the wrapper draws anything beside the box at all (a choice or a
  // placeholder: a select drawn around it, not a free-text field), whatever
  // is typed into the box.
  function chosenBeside(el, drawn) {
    if (typeof el.closest !== 'function' || !choosesFromList(el)) return drawn ? false : '';
    var own = 'value' in el && typeof el.value === 'string' ? el.value : el.innerText;
    if (!drawn && !blank(own || '')) return '';
    var view = (el.ownerDocument && el.ownerDocument.defaultView) || window;
    var root = typeof el.getRootNode === 'function' ? el.getRootNode() : el.ownerDocument;
    var described = [];
    var ids = (el.getAttribute('aria-describedby') || '').trim();
    if (ids !== '') {
      ids = ids.split(/\s+/);
      for (var i = 0; i < ids.length && i < 10; i++) {
        var d = root && typeof root.getElementById === 'function' ? root.getElementById(ids[i]) : null;
        if (d) described.push(d);
      }
    }
    var typedColour = view.getComputedStyle(el).color;
    var FIELDS = 'input:not([type=hidden]),select,textarea,[contenteditable=""],' +
      '[contenteditable=true],[role=combobox],[role=textbox],[role=searchbox]';
    function within(n, list) {
      for (var j = 0; j < list.length; j++) if (list[j].contains(n)) return true;
      return false;
    }
    var level = el.parentElement;
    for (var up = 0; level && up < 4; up++, level = level.parentElement) {
      var others = level.querySelectorAll(FIELDS);
      if (others.length > 1 || (others.length === 1 && others[0] !== el)) break;
      var walker = el.ownerDocument.createTreeWalker(level, 4);  // text nodes
      var groups = [];
      var seen = false;
      for (var left = 200, t = walker.nextNode(); t && left > 0; t = walker.nextNode(), left--) {
        var p = t.parentElement;
        if (!p || blank(t.data) || el.contains(p)) continue;
        // Not a choice: a label, a list's options, a live announcement, a
        // button's or link's words, a shortcut's keys.
        if (p.closest('[aria-hidden=true],label,[role=option],[role=listbox],[role=log],[aria-live],' +
            'button,a[href],[role=button],[role=link],kbd')) continue;
        var box = p.getBoundingClientRect();
        if (box.width <= 1 || box.height <= 1) continue;  // drawn for assistive technology only
        var st = view.getComputedStyle(p);
        if (st.visibility === 'hidden' || Number(st.opacity) === 0) continue;
        seen = true;
        if (within(p, described)) continue;
        // The wrapper's own child that holds the text: one item, or one tag.
        var item = p;
        while (item.parentElement && item.parentElement !== level) item = item.parentElement;
        var tag = !!item.querySelector('button,[role=button]');
        if (!tag && st.color !== typedColour) continue;
        var last = groups[groups.length - 1];
        if (last && last.item === item) last.parts.push(t.data);
        else groups.push({item: item, parts: [t.data]});
      }
      if (!seen) continue;
      if (drawn) return true;
      return groups.map(function (g) { return readable(g.parts.join(' ')); })
        .filter(function (s) { return s !== ''; }).join(', ');
    }
    return drawn ? false : '';
  }
  // A button that opens a list to choose from: a select's value button,
  // which shows only the choice (or nothing) where its label is beside it.
  function valueButton(el) {
    if (typeof el.getAttribute !== 'function') return false;
    var role = roleOf(el);
    if (role !== 'button' && !(role === '' && el.localName === 'button')) return false;
    return (el.getAttribute('aria-haspopup') || '').trim().toLowerCase() === 'listbox';
  }
  // Such a button is named as a field is (labelOf), its choice kept: by
  // "Plan Pro" where its aria-labelledby names the label and the choice, as
  // a reader announces it, else by the label followed by what it shows (a
  // choice "Pro" is not taken as said in a label "Professional plan").
  function chooserText(el, own) {
    var label = labelOf(el);
    if (label === '') return own;
    var shown = readable(own);
    return shown === '' || (' ' + label + ' ').indexOf(' ' + shown + ' ') >= 0 ? label : label + ' ' + shown;
  }
  // The text an element is listed with: its own text (a select's value
  // button, by chooserText), else the choice a select drawn around it shows
  // (chosenBeside), else, where that draws nothing, its name (nameOf); at
  // most 200 UTF-16 units, never ending inside a surrogate pair.
  function listedText(el) {
    var t = ownText(el);
    if (valueButton(el)) t = chooserText(el, t);
    if (blank(t)) t = chosenBeside(el) || t;
    if (blank(t)) t = nameOf(el) || t;
    if (t.length <= 200) return t;
    var c = t.charCodeAt(199);
    return t.slice(0, c >= 0xD800 && c <= 0xDBFF ? 199 : 200);
  }
