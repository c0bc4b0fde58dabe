(function(){
            // The mark names the document, not the window: a window kept from
            // the blank document a page began in outlives that document, and
            // so do its globals.
            if (window.__zqObserved === document) return;
            window.__zqObserverInstalled = true;
            // The writer of the snapshot's answer as the browser made it, kept
            // before any script of the page runs: a page that puts its own in
            // the place of JSON.stringify (one that answers "{}") would give
            // an empty snapshot. Kept so that the page cannot replace it.
            try {
                if (!window.__zqStringify) {
                    Object.defineProperty(window, '__zqStringify', {value: JSON.stringify});
                }
            } catch(e) {}
            // A modal dialog inside a shadow root shuts off the page as one in
            // the document does, but no search of the document finds it; and
            // of several open, only the one shown last is not shut off. The
            // ones opened are noted (weakly, in the order shown), for the
            // snapshot and the actions.
            try {
                var proto = window.HTMLDialogElement && HTMLDialogElement.prototype;
                var show = proto && proto.showModal;
                if (show && !show.__zqNotes) {
                    var modals = [];
                    var noting = function() {
                        var answer = show.apply(this, arguments);
                        try {
                            for (var i = modals.length - 1; i >= 0; i--) {
                                var was = modals[i] && typeof modals[i].deref === 'function' ? modals[i].deref() : modals[i];
                                if (!was || was === this) modals.splice(i, 1);
                            }
                            modals.push(typeof WeakRef === 'function' ? new WeakRef(this) : this);
                            if (modals.length > 16) modals.shift();
                        } catch(e) {}
                        return answer;
                    };
                    Object.defineProperty(noting, '__zqNotes', {value: true});
                    Object.defineProperty(proto, 'showModal', {value: noting, writable: true, configurable: true});
                    Object.defineProperty(window, '__zqModals', {value: modals, configurable: true});
                }
            } catch(e) {}
            window.__zqDirty = true;
            window.__zqGen = (typeof window.__zqGen === 'number' ? window.__zqGen : 0) + 1;
            // A page the back-forward cache gives back still holds the letters
            // of a snapshot taken before it was left, and the snapshots taken
            // since read other pages: its letters go, so that it is read again
            // before one acts, as on a page loaded anew. Those of its open
            // shadow roots and frames, which the snapshot noted, go too. So do
            // those of a reading no caller was given (the engine's own, of a
            // tab it opened): __zqUnname.
            try {
                var unname = function() {
                    window.__zqNamed = false;
                    window.__zqGiven = null;
                    var held = function(x) { return x && typeof x.deref === 'function' ? x.deref() : x; };
                    var roots = [document];
                    var shadows = window.__zqShadows || [];
                    for (var i = 0; i < shadows.length; i++) roots.push(held(shadows[i]));
                    var docs = window.__zqFrameDocs || [];
                    for (var j = 1; j < docs.length; j += 2) roots.push(held(docs[j]));
                    for (var k = 0; k < roots.length; k++) {
                        try {
                            var marked = roots[k] ? roots[k].querySelectorAll('[data-zq]') : [];
                            for (var m = 0; m < marked.length; m++) marked[m].removeAttribute('data-zq');
                        } catch(e) {}
                    }
                    window.__zqGen = (window.__zqGen || 0) + 1;
                    window.__zqDirty = true;
                };
                Object.defineProperty(window, '__zqUnname', {value: unname, configurable: true});
                window.addEventListener('pageshow', function(e) {
                    if (e.persisted) unname();
                }, true);
            } catch(e) {}
            // Whether the document skips drawing content while it is off
            // screen (content-visibility: auto): the page text reads what it
            // skips from the tree, a search that costs each element a check,
            // and so only in a document that does. The browser tells of
            // each such section as it first lays it out, skipped or not.
            try {
                window.addEventListener('contentvisibilityautostatechange', function(e) {
                    if (e.skipped && e.target && e.target.ownerDocument) {
                        window.__zqSkipsIn = e.target.ownerDocument;
                    }
                }, true);
            } catch(e) {}
            try {
                var mo = new MutationObserver(function(records){
                    for (var i = 0; i < records.length; i++) {
                        var r = records[i];
                        if (r.type === 'attributes' && r.attributeName === 'data-zq') continue;
                        window.__zqGen = (window.__zqGen || 0) + 1;
                        window.__zqDirty = true;
                        return;
                    }
                });
                // The document node, not its root element: a page that puts a
                // new root in place (document.open, replaceChild) would
                // otherwise change unseen.
                var what = {subtree:true, childList:true, attributes:true, characterData:true};
                mo.observe(document, what);
                // Changes inside open shadow roots and same-origin frames never
                // reach an observer of this document: the extraction hands each
                // one it walks to this same observer.
                window.__zqWatch = function(node) { try { mo.observe(node, what); } catch(e) {} };
                window.__zqObserved = document;
            } catch(e) {}
        })()
