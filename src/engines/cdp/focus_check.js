(function(){
  // The lookup puts the mark back on the lettered element where the page took
  // it off (an editor writing its root's attributes anew as it takes the focus).
  if(window.__zqFind)window.__zqFind(__LETTER__);
  var a=document.activeElement;
  while(a){
    // The element itself, or a field inside it that it handed the focus to.
    for(var up=a;up;up=up.parentElement)if(up.getAttribute&&up.getAttribute('data-zq')===__LETTER__)return true;
    // The letter may be on a label that stands for the focused control.
    if(a.labels){
      for(var i=0;i<a.labels.length;i++)if(a.labels[i].getAttribute('data-zq')===__LETTER__)return true;
    }
    var n=null;
    if(a.shadowRoot&&a.shadowRoot.activeElement)n=a.shadowRoot.activeElement;
    else if(a.localName==='iframe'){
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
