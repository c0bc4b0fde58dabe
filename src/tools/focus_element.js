(function(){var el=window.__zqFind?window.__zqFind(__LETTER__):document.querySelector(__SELECTOR__);if(!el)return 'notfound';
__SHADOW_MODAL__
__INERT_CHECK__
// What the page shut off (behind its open modal dialog, or inert) takes no
// focus from a user: given it here, the focus would leave the dialog's trap,
// and the keys that follow would reach the page behind it.
var shut=isInert(el);if(shut)return shut;
el.focus();var a=el.getRootNode().activeElement;return a&&(a===el||a===el.control||el.contains(a))?'ok':'unfocused';})()
