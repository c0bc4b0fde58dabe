(function(){var el=window.__zqFind?window.__zqFind(__LETTER__):document.querySelector(__SELECTOR__);if(!el)return 'notfound';el.focus();return 'ok';})()
