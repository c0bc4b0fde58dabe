(function(){
  var a=document.activeElement;
  while(a){
    if(a.getAttribute&&a.getAttribute('data-zq')===__LETTER__)return true;
    var n=null;
    if(a.shadowRoot&&a.shadowRoot.activeElement)n=a.shadowRoot.activeElement;
    else if(a.tagName==='IFRAME'){
      try{
        n=a.contentDocument&&a.contentDocument.activeElement;
      }catch(e){
        n=null;
      }
    }
    if(n===a)break;
    a=n;
  }
  return false;
})()
