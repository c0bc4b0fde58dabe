// The new page's address and title once its markup is parsed: at once when
// it is, else at DOMContentLoaded, or after half a second of parsing at most
// (as long as a wait for a parse holds out).
(()=>{
  const f=()=>[location.href||'',document.title||''];
  if(document.readyState!=='loading')return f();
  return new Promise(r=>{
    const d=()=>r(f());
    document.addEventListener('DOMContentLoaded',d,{once:true});
    setTimeout(d,500);
  });
})()
