(()=>{
  const m=(n)=>{
    for(const e of document.querySelectorAll('meta')){
      if(e.getAttribute('name')===n||e.getAttribute('property')==='og:'+n)return e.content;
    }
    return null;
  };
  const c=document.querySelector('link[rel="canonical"]');
  return {title:document.title,description:m('description'),keywords:m('keywords'),canonical:c?c.href:null,og_title:m('title'),og_image:m('image')};
})()
