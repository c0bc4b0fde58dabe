(function(){
            if (window.__zqObserverInstalled) return;
            window.__zqObserverInstalled = true;
            window.__zqDirty = true;
            window.__zqGen = 1;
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
                mo.observe(document.documentElement || document,
                    {subtree:true, childList:true, attributes:true, characterData:true});
            } catch(e) {}
        })()
