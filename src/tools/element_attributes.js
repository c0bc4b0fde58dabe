(function(id){
  // The letter quoted here, not by CSS.escape: a page may have put a `CSS`
  // of its own in the place of the browser's.
  var sel='[data-zq="'+String(id).replace(/[\\"]/g,'\\$&')+'"]';
  function find(root){
    var hit=root.querySelector(sel);
    if(hit)return hit;
    var all=root.querySelectorAll('*');
    for(var i=0;i<all.length;i++){
      var n=all[i],d=null;
      if(n.shadowRoot&&(hit=find(n.shadowRoot)))return hit;
      if(n.localName==='iframe'){
        try{
          d=n.contentDocument;
        }catch(e){
          d=null;
        }
        if(d&&(hit=find(d)))return hit;
      }
    }
    return null;
  }
  // The page's own lookup, where a snapshot put one there, also finds the
  // element the page took the mark off.
  var el=(window.__zqFind&&window.__zqFind(id))||find(document);
  if(!el||!el.attributes)return null;
  var out={};
  for(var j=0;j<el.attributes.length;j++){
    var a=el.attributes[j];
    if(a.name==='data-zq')continue;
    out[a.name]=typeof a.value.toWellFormed==='function'?a.value.toWellFormed():a.value;
  }
  return {attrs:out};
})(__LETTER__)
