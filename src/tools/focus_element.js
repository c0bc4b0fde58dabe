(function(){var el=window.__zqFind?window.__zqFind(__LETTER__):document.querySelector(__SELECTOR__);if(!el)return 'notfound';
__SHADOW_MODAL__
__INERT_CHECK__
// What the page shut off (behind its open modal dialog, or inert) takes no
// focus from a user: given it here, the focus would leave the dialog's trap,
// and the keys that follow would reach the page behind it.
var shut=isInert(el);if(shut)return shut;
// A trap that keeps the focus in a dialog over the element takes it back on
// its way (as the field that has it is left, or as the element gets it):
// the page gave it elsewhere, the element is not one that takes none.
var moved=false;
function took(){moved=true;}
function leaving(e){if(e.relatedTarget&&(e.relatedTarget===el||el.contains(e.relatedTarget)))moved=true;}
var doc=el.ownerDocument;
el.addEventListener('focusin',took);doc.addEventListener('focusout',leaving,true);
try{el.focus();}finally{el.removeEventListener('focusin',took);doc.removeEventListener('focusout',leaving,true);}
var a=el.getRootNode().activeElement;if(a&&(a===el||a===el.control||el.contains(a)))return 'ok';
var now=doc.activeElement;
return moved&&now&&now!==doc.body?{elsewhere:now.localName}:'unfocused';})()
