(()=>{
  const x=__EXPRESSION__;
  let r;
  try{
    r=document.evaluate(x,document,null,7/* XPathResult.ORDERED_NODE_SNAPSHOT_TYPE */,null);
  }catch(e){
    if(!(e instanceof TypeError))throw e;
    const a=document.evaluate(x,document,null,0/* XPathResult.ANY_TYPE */,null);
    switch(a.resultType){
      case 1/* XPathResult.NUMBER_TYPE */:return a.numberValue;
      case 2/* XPathResult.STRING_TYPE */:return a.stringValue;
      case 3/* XPathResult.BOOLEAN_TYPE */:return a.booleanValue;
    }
    throw e;
  }
  // An attribute or text node (//a/@href, //h1/text()) has no rendered text
  // of its own: its value is its text. So is an SVG element's.
  const textOf=(n)=>n.nodeType===1&&typeof n.innerText==='string'?n.innerText:(n.textContent||'');
  let out=[];
  for(let i=0;i<r.snapshotLength;i++){
    out.push(textOf(r.snapshotItem(i)));
  }
  return out;
})()
