(()=>{
  const x=__EXPRESSION__;
  let r;
  try{
    r=document.evaluate(x,document,null,XPathResult.ORDERED_NODE_SNAPSHOT_TYPE,null);
  }catch(e){
    if(!(e instanceof TypeError))throw e;
    const a=document.evaluate(x,document,null,XPathResult.ANY_TYPE,null);
    switch(a.resultType){
      case XPathResult.NUMBER_TYPE:return a.numberValue;
      case XPathResult.STRING_TYPE:return a.stringValue;
      case XPathResult.BOOLEAN_TYPE:return a.booleanValue;
    }
    throw e;
  }
  let out=[];
  for(let i=0;i<r.snapshotLength;i++){
    out.push(r.snapshotItem(i).innerText||'');
  }
  return out;
})()
