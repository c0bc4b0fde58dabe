// Raw input of the DevTools engine: the delivery of an input command that a
// dialog may hold (with stand-in channels), and keys, drags, swipes and wheel
// turns against a real headless browser.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/command_deadline.h"
#include "engines/cdp/cdp_input_delivery.h"
#include "engines/cdp/page_fixture.h"
#include "tools/interact.h"
#include "tools/misc.h"

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

EngineError timed_out() {
  return err(ErrorKind::Timeout, "cdp command 'Input.dispatchMouseEvent' timed out");
}

// A channel whose answers are scripted: the reply, then what each later
// question finds.
struct ScriptedChannel {
  ScriptedChannel(Result<Json> r, int dialog_after, std::vector<Status> answers)
      : reply(std::move(r)), dialog_after_probes(dialog_after), probe_answers(std::move(answers)) {}

  Result<Json> reply;
  int dialog_after_probes = -1;       // the dialog shows once this many probes ran; -1 never
  std::vector<Status> probe_answers;  // one per probe; the last repeats
  int probes = 0;
  std::vector<std::uint64_t> send_timeouts;

  InputChannel channel() {
    return InputChannel{
        [this](std::uint64_t timeout_ms) {
          send_timeouts.push_back(timeout_ms);
          return reply;
        },
        [this] { return dialog_after_probes >= 0 && probes >= dialog_after_probes; },
        [this](std::uint64_t) -> Status {
          const Status answer =
              probe_answers.empty()
                  ? Status(timed_out())
                  : probe_answers[std::min<std::size_t>(probes, probe_answers.size() - 1)];
          ++probes;
          return answer;
        },
    };
  }
};

TEST(DeliverInput, WaitsForTheReplyTheDialogOrThePage) {
  struct Case {
    std::string name;
    Result<Json> reply;
    int dialog_after_probes;
    std::vector<Status> probe_answers;
    bool ok;
    InputDelivery delivery;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"reply in time", Json::object(), -1, {}, true, InputDelivery::Answered, ""},
      {"error reply is the error",
       err(ErrorKind::Navigation, "cdp error: {}"),
       -1,
       {},
       false,
       {},
       "cdp error: {}"},
      {"dialog already open", timed_out(), 0, {}, true, InputDelivery::DialogOpened, ""},
      {"dialog opens while the page is asked",
       timed_out(),
       2,
       {timed_out()},
       true,
       InputDelivery::DialogOpened,
       ""},
      {"busy handler finishes",
       timed_out(),
       -1,
       {timed_out(), timed_out(), Status()},
       true,
       InputDelivery::Answered,
       ""},
      {"connection lost meanwhile",
       timed_out(),
       -1,
       {err(ErrorKind::Navigation, "cdp reader closed")},
       false,
       {},
       "cdp reader closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedChannel scripted{c.reply, c.dialog_after_probes, c.probe_answers};
    auto delivered = deliver_input(scripted.channel(), 2000);
    ASSERT_EQ(delivered.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*delivered, c.delivery);
    } else {
      EXPECT_EQ(delivered.error().message, c.error);
    }
    ASSERT_EQ(scripted.send_timeouts.size(), 1u) << "the command must be sent once";
    EXPECT_EQ(scripted.send_timeouts[0], kInputReplyFirstWaitMs);
  }
}

TEST(DeliverInput, GivesUpWithTheCommandsTimeOutWhenNothingAnswers) {
  // Probes that fail at once stand for a page that never answers; the loop
  // ends at the time-out without a dialog.
  ScriptedChannel scripted{timed_out(), -1, {}};
  const auto start = std::chrono::steady_clock::now();
  auto delivered = deliver_input(scripted.channel(), 100);
  ASSERT_FALSE(delivered.ok());
  EXPECT_EQ(delivered.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(delivered.error().message, "cdp command 'Input.dispatchMouseEvent' timed out");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_EQ(scripted.send_timeouts, std::vector<std::uint64_t>{100});

  // A deadline the caller set ends the wait as well: past it every question
  // to the page fails at once, and asking on would spin to the time-out.
  ScriptedChannel bounded{timed_out(), -1, {}};
  const auto asked = std::chrono::steady_clock::now();
  {
    const CommandDeadline deadline(asked + 50ms);
    EXPECT_FALSE(deliver_input(bounded.channel(), 5000).ok());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
}

TEST(MouseParams, NameTheButtonAndListHeldButtonsOnlyWhenSomeAre) {
  struct Case {
    const char* type;
    double x, y;
    MouseButton button;
    std::uint8_t clicks;
    std::uint32_t held;
    const char* params;
  };
  const Case cases[] = {
      {"mouseMoved", 1.5, 2, MouseButton::None, 0, 0,
       R"({"button":"none","clickCount":0,"type":"mouseMoved","x":1.5,"y":2.0})"},
      {"mousePressed", 10, 20, MouseButton::Left, 1, 1,
       R"({"button":"left","buttons":1,"clickCount":1,"type":"mousePressed","x":10.0,"y":20.0})"},
      {"mouseReleased", 0, 0, MouseButton::Right, 2, 4,
       R"({"button":"right","buttons":4,"clickCount":2,"type":"mouseReleased","x":0.0,"y":0.0})"},
      {"mousePressed", -3, 7.25, MouseButton::Middle, 1, 0,
       R"({"button":"middle","clickCount":1,"type":"mousePressed","x":-3.0,"y":7.25})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::write(mouse_params(c.type, c.x, c.y, c.button, c.clicks, c.held)), c.params)
        << c.type;
  }
}

class CdpInput : public PageTest {
 protected:
  Status press(TabId tab, const std::string& key, const std::string& text = "",
               Modifiers modifiers = {}) {
    return engine_->dispatch_input(tab,
                                   InputEvent::Key{KeyAction::Press, key, key, modifiers, text});
  }
};

TEST_F(CdpInput, KeysTypeOnceAndNamedKeysAct) {
  const TabId tab = open(
      "<form onsubmit='window.submitted=(window.submitted||0)+1;return false'>"
      "<input id=i onkeydown='window.codes=(window.codes||[]).concat(event.keyCode)'></form>");
  eval(tab, "document.getElementById('i').focus();1");
  ASSERT_TRUE(press(tab, "a", "a").ok());
  ASSERT_TRUE(press(tab, "b", "B", Modifiers{false, false, true, false}).ok());
  ASSERT_TRUE(press(tab, "c", "c").ok());
  EXPECT_EQ(eval(tab, "document.getElementById('i').value"), "aBc");
  ASSERT_TRUE(press(tab, "Backspace").ok());
  ASSERT_TRUE(press(tab, "ArrowLeft").ok());
  ASSERT_TRUE(press(tab, "x", "x").ok());
  EXPECT_EQ(eval(tab, "document.getElementById('i').value"), "axB");
  // Two characters type nothing.
  ASSERT_TRUE(press(tab, "q", "qq").ok());
  EXPECT_EQ(eval(tab, "document.getElementById('i').value"), "axB");
  ASSERT_TRUE(press(tab, "Enter").ok());
  EXPECT_EQ(eval(tab, "window.submitted"), 1);
  EXPECT_EQ(eval(tab, "JSON.stringify(window.codes)"), "[65,66,67,8,37,88,81,13]");
}

TEST_F(CdpInput, DownAndUpAloneTypeNothingButReachKeyHandlers) {
  const TabId tab = open("<input id=i onkeydown='window.k=event.key+event.keyCode'>");
  eval(tab, "document.getElementById('i').focus();1");
  ASSERT_TRUE(
      engine_->dispatch_input(tab, InputEvent::Key{KeyAction::Down, "Escape", "Escape", {}, "x"})
          .ok());
  ASSERT_TRUE(
      engine_->dispatch_input(tab, InputEvent::Key{KeyAction::Up, "Escape", "Escape", {}, ""})
          .ok());
  EXPECT_EQ(eval(tab, "window.k"), "Escape27");
  EXPECT_EQ(eval(tab, "document.getElementById('i').value"), "");
}

TEST_F(CdpInput, DragHoldsTheLeftButtonWhileItMoves) {
  const TabId tab = open(
      "<body style='margin:0;height:600px'><script>window.moves=[];"
      "document.addEventListener('mousemove',e=>moves.push(e.buttons));"
      "document.addEventListener('mouseup',e=>window.up=e.buttons);</script></body>");
  auto mouse = [&](MouseAction kind, double x, double y, MouseButton button, std::uint8_t count) {
    return engine_->dispatch_input(tab, InputEvent::Mouse{kind, x, y, button, {}, count});
  };
  ASSERT_TRUE(mouse(MouseAction::Down, 50, 50, MouseButton::Left, 1).ok());
  ASSERT_TRUE(mouse(MouseAction::Move, 200, 200, MouseButton::None, 0).ok());
  ASSERT_TRUE(mouse(MouseAction::Up, 200, 200, MouseButton::Left, 1).ok());
  ASSERT_TRUE(mouse(MouseAction::Move, 250, 250, MouseButton::None, 0).ok());
  EXPECT_EQ(eval(tab, "JSON.stringify(moves)"), "[1,0]");
  EXPECT_EQ(eval(tab, "window.up"), 0);
}

// Each key of a combination reaches the page once down and once up, the
// modifiers held around the main key, and text only where a keyboard types.
TEST_F(CdpInput, KeyCombinationsArriveAsAKeyboardMakesThem) {
  const TabId tab = open(
      "<input id=i><script>window.log=[];const i=document.getElementById('i');"
      "const mods=e=>(e.ctrlKey?'c':'')+(e.shiftKey?'s':'')+(e.altKey?'a':'')+(e.metaKey?'m':'');"
      "for(const t of ['keydown','keypress','keyup'])i.addEventListener(t,e=>log.push("
      "t+' '+e.key+' '+e.code+' '+e.keyCode+' '+mods(e)));"
      "i.addEventListener('input',()=>log.push('input '+i.value));</script>");
  struct Case {
    std::string keys;
    std::string log;
    std::string value;
  };
  const Case cases[] = {
      {"Ctrl+b",
       "keydown Control ControlLeft 17 c|keydown b KeyB 66 c|keyup b KeyB 66 c|"
       "keyup Control ControlLeft 17 ",
       ""},
      {"Shift+a",
       "keydown Shift ShiftLeft 16 s|keydown A KeyA 65 s|keypress A KeyA 65 s|input A|"
       "keyup A KeyA 65 s|keyup Shift ShiftLeft 16 ",
       "A"},
      {"a", "keydown a KeyA 65 |keypress a KeyA 97 |input a|keyup a KeyA 65 ", "a"},
      {"Meta+Alt+x",
       "keydown Alt AltLeft 18 a|keydown Meta MetaLeft 91 am|keydown x KeyX 88 am|"
       "keyup x KeyX 88 am|keyup Meta MetaLeft 91 a|keyup Alt AltLeft 18 ",
       ""},
      {"Enter", "keydown Enter Enter 13 |keypress Enter Enter 13 |keyup Enter Enter 13 ", ""},
      // A sign a keyboard types with Shift comes with Shift held: a page's
      // "shift+/" shortcut for "?" reads it.
      {"?",
       "keydown Shift ShiftLeft 16 s|keydown ? Slash 191 s|keypress ? Slash 63 s|input ?|"
       "keyup ? Slash 191 s|keyup Shift ShiftLeft 16 ",
       "?"},
  };
  for (const auto& c : cases) {
    eval(tab, "log=[];i.value='';i.focus();1");
    for (const InputEvent& event : misc::key_combo_events(c.keys))
      ASSERT_TRUE(engine_->dispatch_input(tab, event).ok()) << c.keys;
    EXPECT_EQ(eval(tab, "log.join('|')"), c.log) << c.keys;
    EXPECT_EQ(eval(tab, "i.value"), c.value) << c.keys;
  }
  // A single press (the press tool's, and typing's) holds Shift alike for
  // a capital or an upper sign, and not for what a key types without it.
  const Case presses[] = {
      {"!",
       "keydown Shift ShiftLeft 16 s|keydown ! Digit1 49 s|keypress ! Digit1 33 s|input !|"
       "keyup ! Digit1 49 s|keyup Shift ShiftLeft 16 ",
       "!"},
      {"Q",
       "keydown Shift ShiftLeft 16 s|keydown Q KeyQ 81 s|keypress Q KeyQ 81 s|input Q|"
       "keyup Q KeyQ 81 s|keyup Shift ShiftLeft 16 ",
       "Q"},
      {"/", "keydown / Slash 191 |keypress / Slash 47 |input /|keyup / Slash 191 ", "/"},
  };
  for (const auto& c : presses) {
    eval(tab, "log=[];i.value='';i.focus();1");
    ASSERT_TRUE(engine_->dispatch_input(tab, interact::key_press_event(c.keys)).ok()) << c.keys;
    EXPECT_EQ(eval(tab, "log.join('|')"), c.log) << c.keys;
    EXPECT_EQ(eval(tab, "i.value"), c.value) << c.keys;
  }
}

// A drag as the engine makes it: the source must stand still before the
// press, the pointer crosses with the button held, the release lands over
// the target. `drops` counts what the page took; the order is A..E after
// moving the item at `from` to the place of the item at `to`.
class CdpDrag : public CdpInput {
 protected:
  struct Move {
    int from;
    int to;
  };

  static std::string moved(std::string order, const Move& m) {
    const char c = order[m.from];
    order.erase(m.from, 1);
    order.insert(order.begin() + m.to, c);
    return order;
  }

  void drag_all(TabId tab, const std::vector<Move>& moves) {
    std::string order = "ABCDE";
    int n = 0;
    for (const auto& m : moves) {
      ++n;
      // Letters follow document order: a fresh snapshot names the places.
      ASSERT_TRUE(engine_->snapshot(tab).ok());
      const std::string from(1, static_cast<char>('a' + m.from));
      const std::string to(1, static_cast<char>('a' + m.to));
      auto done = engine_->drag(tab, letter(from), letter(to));
      ASSERT_TRUE(done.ok()) << done.error().display();
      order = moved(order, m);
      ASSERT_TRUE(wait_for(tab, "window.drops===" + std::to_string(n), std::chrono::seconds(2)))
          << "drag " << n << " was not taken: " << eval(tab, "log.join(',')");
      EXPECT_EQ(eval(tab, "order()"), order) << "after drag " << n;
    }
  }
};

// The page's own rule: the dragged item takes the target's place.
constexpr const char* kListScript =
    "window.log=[];window.drops=0;const list=document.getElementById('l');"
    "function order(){return [...list.children].map(li=>li.textContent).join('')}"
    "function place(dragged,target){const items=[...list.children];"
    "if(items.indexOf(dragged)<items.indexOf(target))target.after(dragged);"
    "else target.before(dragged);drops++;}";

constexpr const char* kListStyle =
    "<style>body{margin:0}ul{margin:20px;padding:0}li{list-style:none;height:40px;width:200px;"
    "margin:6px 0;background:#ccd}</style>";

TEST_F(CdpDrag, HtmlDragAndDropTakesEveryDragInARow) {
  const TabId tab = open(
      std::string(kListStyle) +
      "<ul id=l><li draggable=true tabindex=0>A</li><li draggable=true tabindex=0>B</li>"
      "<li draggable=true tabindex=0>C</li><li draggable=true tabindex=0>D</li>"
      "<li draggable=true tabindex=0>E</li></ul><script>" +
      kListScript +
      "let dragged=null;"
      "list.addEventListener('dragstart',e=>{dragged=e.target;e.dataTransfer.setData('text/plain',"
      "'x');log.push('start')});"
      "list.addEventListener('dragenter',e=>{e.preventDefault();log.push('enter')});"
      "list.addEventListener('dragover',e=>e.preventDefault());"
      "list.addEventListener('drop',e=>{e.preventDefault();const t=e.target.closest('li');"
      "if(dragged&&t&&t!==dragged)place(dragged,t);log.push('drop')});"
      "list.addEventListener('dragend',()=>log.push('end'));</script>");
  drag_all(tab, {{0, 3}, {4, 0}, {1, 2}, {3, 1}, {2, 4}, {0, 1}, {4, 3}, {1, 4}});
}

TEST_F(CdpDrag, PointerListThatAnimatesEachMoveTakesEveryDrag) {
  // Presses on an item still moving are ignored, as such lists do; after
  // every drop all items slide to their new places over 150 ms.
  const TabId tab =
      open(std::string(kListStyle) +
           "<ul id=l><li tabindex=0>A</li><li tabindex=0>B</li><li tabindex=0>C</li>"
           "<li tabindex=0>D</li><li tabindex=0>E</li></ul><script>" +
           kListScript +
           "let drag=null;"
           "list.addEventListener('pointerdown',e=>{const li=e.target.closest('li');"
           "if(!li||li.getAnimations().length){log.push('ignored');return}"
           "drag={li,y:e.clientY,moved:false}});"
           "document.addEventListener('pointermove',e=>{if(!drag)return;"
           "if(Math.abs(e.clientY-drag.y)>5)drag.moved=true;"
           "if(drag.moved){drag.li.style.transform='translateY('+(e.clientY-drag.y)+'px)';"
           "drag.li.style.pointerEvents='none'}});"
           "document.addEventListener('pointerup',e=>{if(!drag)return;const d=drag;drag=null;"
           "d.li.style.transform='';d.li.style.pointerEvents='';if(!d.moved){log.push('no move');"
           "return}const t=document.elementFromPoint(e.clientX,e.clientY);const target=t&&t.closest"
           "('li');if(!target||target===d.li){log.push('no target');return}"
           "const before=new Map([...list.children].map(li=>[li,li.getBoundingClientRect().top]));"
           "place(d.li,target);for(const li of list.children){const dy=before.get(li)-"
           "li.getBoundingClientRect().top;if(dy)li.animate([{transform:'translateY('+dy+'px)'},"
           "{transform:'none'}],{duration:150})}});</script>");
  drag_all(tab, {{0, 2}, {3, 0}, {4, 1}});
  EXPECT_EQ(eval(tab, "log.filter(x=>x!=='start'&&x!=='enter').length"), 0)
      << eval(tab, "log.join(',')");
}

TEST_F(CdpDrag, PointerListThatSwapsTheItemUnderThePointerKeepsTheSwap) {
  // As sortable lists in their pointer mode do: the dragged item itself
  // trades places with the item the pointer comes over, at once, so the
  // target goes where the dragged item was. Chasing the target there swaps
  // them back. Its items select no text: a press on a selection would drag
  // the text instead.
  const TabId tab =
      open(std::string(kListStyle) +
           "<style>li{user-select:none}</style><ul id=l><li tabindex=0>A</li><li "
           "tabindex=0>B</li><li tabindex=0>C</li>"
           "<li tabindex=0>D</li><li tabindex=0>E</li></ul><script>" +
           kListScript +
           "let drag=null;"
           "list.addEventListener('pointerdown',e=>{drag=e.target.closest('li')});"
           "document.addEventListener('pointermove',e=>{if(!drag)return;"
           "const t=document.elementFromPoint(e.clientX,e.clientY);const over=t&&t.closest('li');"
           "if(!over||over===drag)return;const items=[...list.children];"
           "if(items.indexOf(drag)<items.indexOf(over))over.after(drag);else over.before(drag)});"
           "document.addEventListener('pointerup',()=>{if(drag)drops++;drag=null});</script>");
  drag_all(tab, {{0, 1}, {3, 2}, {2, 3}, {4, 3}, {1, 0}});
}

TEST_F(CdpDrag, PointerListWhoseItemsOnlyItsLibraryMarksTakesEveryDrag) {
  // As drag libraries leave their items: no tab index, no handler of their
  // own, only a class, the touch-action the library writes as it takes them
  // and the move cursor the page shows. The snapshot letters them, and a
  // drag drops each onto the item under the pointer.
  const TabId tab =
      open(std::string(kListStyle) +
           "<style>.drag-item{cursor:move;user-select:none}</style><ul id=l>"
           "<li class=drag-item>A</li><li class=drag-item>B</li><li class=drag-item>C</li>"
           "<li class=drag-item>D</li><li class=drag-item>E</li></ul><script>" +
           kListScript +
           "for(const li of list.children)li.style.touchAction='none';let drag=null;"
           "list.addEventListener('pointerdown',e=>{const li=e.target.closest('li');"
           "if(li)drag={li,y:e.clientY}});"
           "document.addEventListener('pointermove',e=>{if(!drag)return;"
           "drag.li.style.transform='translateY('+(e.clientY-drag.y)+'px)';"
           "drag.li.style.pointerEvents='none'});"
           "document.addEventListener('pointerup',e=>{if(!drag)return;const d=drag;drag=null;"
           "d.li.style.transform='';d.li.style.pointerEvents='';"
           "const t=document.elementFromPoint(e.clientX,e.clientY);const target=t&&t.closest('li');"
           "if(!target||target===d.li){log.push('no target');return}place(d.li,target)});"
           "</script>");
  drag_all(tab, {{0, 3}, {4, 0}, {2, 1}});
}

TEST_F(CdpDrag, ListThatReordersWhileTheItemIsOverItTakesEveryDrag) {
  // As sortable lists do: the dragged item takes the place of each new item
  // it is dragged over, as it goes, but the list takes no dragover for 30 ms
  // after a change (the items are still moving). A release right after the
  // crossing would leave the item where the first change put it.
  const TabId tab =
      open(std::string(kListStyle) +
           "<ul id=l><li draggable=true tabindex=0>A</li><li draggable=true tabindex=0>B</li>"
           "<li draggable=true tabindex=0>C</li><li draggable=true tabindex=0>D</li>"
           "<li draggable=true tabindex=0>E</li></ul><script>" +
           kListScript +
           "let dragged=null,last=null,changed=0,placed=false;"
           "function put(d,t){const items=[...list.children];"
           "if(items.indexOf(d)<items.indexOf(t))t.after(d);else t.before(d);}"
           "list.addEventListener('dragstart',e=>{dragged=last=e.target;placed=false;changed=0;"
           "e.dataTransfer.setData('text/plain','x')});"
           "list.addEventListener('dragover',e=>{e.preventDefault();const t=e.target.closest('li');"
           "if(!dragged||!t||t===dragged||t===last||performance.now()-changed<30)return;"
           "put(dragged,t);last=t;changed=performance.now();placed=true});"
           "list.addEventListener('drop',e=>e.preventDefault());"
           "list.addEventListener('dragend',()=>{dragged=null;if(placed)drops++;"
           "else log.push('not placed')});</script>");
  drag_all(tab, {{0, 3}, {4, 0}, {1, 2}, {3, 1}, {2, 4}, {0, 1}});
}

TEST_F(CdpDrag, ListThatMovesAnItemOnlyPastTheMiddleOfTheNextTakesEveryDrag) {
  // As sortable lists that follow the mouse do: the dragged item goes after
  // an item once the pointer moving down is over that item's lower half, and
  // before one once the pointer moving up is over its upper half. A release
  // on the middle itself (whole, or cut half a pixel short of it) moved the
  // item one place short of the target, or not at all.
  for (const char* height : {"41px", "40px"}) {
    SCOPED_TRACE(height);
    const TabId tab =
        open(std::string(kListStyle) + "<style>li{user-select:none;height:" + height +
             "}</style><ul id=l><li tabindex=0>A</li><li tabindex=0>B</li><li tabindex=0>C</li>"
             "<li tabindex=0>D</li><li tabindex=0>E</li></ul><script>" +
             kListScript +
             "let drag=null;"
             "list.addEventListener('mousedown',e=>{drag={li:e.target.closest('li'),"
             "y:e.clientY}});"
             "document.addEventListener('mousemove',e=>{if(!drag)return;"
             "const down=e.clientY>drag.y,up=e.clientY<drag.y;drag.y=e.clientY;"
             "for(const li of list.children){if(li===drag.li)continue;"
             "const r=li.getBoundingClientRect();if(e.clientY<r.top||e.clientY>=r.bottom)continue;"
             "const mid=r.top+r.height/2;if(down&&e.clientY>=mid)li.after(drag.li);"
             "else if(up&&e.clientY<mid)li.before(drag.li)}});"
             "document.addEventListener('mouseup',()=>{if(drag)drops++;drag=null});</script>");
    drag_all(tab, {{0, 2}, {3, 0}});
  }
}

TEST_F(CdpDrag, ListThatTakesTheDropLateHasTakenItWhenTheDragAnswers) {
  // The list applies the new order only after its 300 ms drop animation (on
  // the dragged item's transitionend), or on a timer its release handler
  // set: a read right after the drag must find the new order.
  struct Case {
    const char* name;
    const char* take;  // takes the drop of d onto t
  };
  const Case cases[] = {
      {"after its drop animation",
       "d.style.transition='transform 300ms';d.addEventListener('transitionend',()=>{"
       "d.style.transition='';d.style.transform='';place(d,t)},{once:true});"
       "requestAnimationFrame(()=>{d.style.transform='translateY('+(t.offsetTop-d.offsetTop)+"
       "'px)'})"},
      {"on a timer", "setTimeout(()=>place(d,t),300)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TabId tab =
        open(std::string(kListStyle) +
             "<style>li{user-select:none}</style><ul id=l><li tabindex=0>A</li><li "
             "tabindex=0>B</li><li tabindex=0>C</li><li tabindex=0>D</li><li tabindex=0>E</li>"
             "</ul><script>" +
             kListScript +
             "let drag=null;"
             "list.addEventListener('pointerdown',e=>{drag=e.target.closest('li')});"
             "document.addEventListener('pointerup',e=>{const d=drag;drag=null;if(!d)return;"
             "const x=document.elementFromPoint(e.clientX,e.clientY);const t=x&&x.closest('li');"
             "if(!t||t===d)return;" +
             c.take + "});</script>");
    ASSERT_TRUE(engine_->snapshot(tab).ok());
    auto done = engine_->drag(tab, letter("a"), letter("d"));
    ASSERT_TRUE(done.ok()) << done.error().display();
    EXPECT_EQ(eval(tab, "order()"), "BCDAE");
    EXPECT_EQ(eval(tab, "drops"), 1);
  }
}

TEST_F(CdpInput, SwipeStartsMovesAndEndsOneTouch) {
  const TabId tab = open(
      "<body style='margin:0;height:600px'><script>window.touches=[];"
      "for(const t of ['touchstart','touchmove','touchend'])document.addEventListener(t,"
      "e=>touches.push(t+':'+e.touches.length+':'+Math.round(e.changedTouches[0].clientY)),{"
      "passive:true});"
      "</script></body>");
  ASSERT_TRUE(
      engine_
          ->dispatch_input(
              tab, InputEvent::Touch{TouchKind::Swipe, {{0, 100, 400}, {0, 100, 100}}, 0, -300})
          .ok());
  ASSERT_TRUE(wait_for(tab, "touches.length>=7"));
  // The finger glides there in even steps, as a finger does.
  EXPECT_EQ(eval(tab, "touches.join(' ')"),
            "touchstart:1:400 touchmove:1:340 touchmove:1:280 touchmove:1:220 touchmove:1:160 "
            "touchmove:1:100 touchend:0:100");
}

// The browser answers a wheel before the page has it; the wheel is done once
// its scroll is in place, so that what is read next (a snapshot above all)
// sees the page where the wheel left it.
// A key such as PageDown or End glides the page over a few frames: the press
// is done where the page comes to rest.
TEST_F(CdpInput, KeyThatScrollsThePageIsDoneWhereItComesToRest) {
  const TabId tab = open("<body style='margin:0;height:5000px'></body>");
  for (const char* key : {"PageDown", "End", "ArrowUp"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(
        engine_->dispatch_input(tab, InputEvent::Key{KeyAction::Press, key, key, {}, ""}).ok());
    const Json now = eval(tab, "scrollY");
    EXPECT_EQ(eval(tab, "new Promise(r=>{let n=0;(function f(){if(++n<10)requestAnimationFrame(f);"
                        "else r(scrollY)})()})"),
              now)
        << "the page was still gliding";
  }
  EXPECT_EQ(eval(tab, "scrollY + innerHeight < 5000 && scrollY > 4000"), true);
}

// A carousel takes a stroke's first move for working out its direction and
// follows the moves after it: a swipe that jumped to its end in one move
// would leave it where it was.
TEST_F(CdpInput, SwipeGlidesSoThatACarouselFollowsIt) {
  const TabId tab = open(
      "<body style='margin:0;height:600px;touch-action:none'><script>let first=true,moved=0;"
      "addEventListener('touchstart',()=>{first=true;moved=0});"
      "addEventListener('touchmove',()=>{if(first){first=false;return}moved++});"
      "addEventListener('touchend',()=>{window.slid=moved>0});</script></body>");
  ASSERT_TRUE(
      engine_
          ->dispatch_input(
              tab, InputEvent::Touch{TouchKind::Swipe, {{0, 300, 200}, {0, 60, 200}}, -240, 0})
          .ok());
  ASSERT_TRUE(wait_for(tab, "window.slid!==undefined"));
  EXPECT_EQ(eval(tab, "window.slid"), true);
}

// A flick goes on scrolling after the finger has left: the swipe is done
// where the page comes to rest. How far it flies depends on the finger's
// speed, which a busy machine slows.
TEST_F(CdpInput, SwipeIsDoneWhereTheFlickComesToRest) {
  const TabId tab = open("<body style='margin:0;height:1400px'></body>");
  ASSERT_TRUE(
      engine_
          ->dispatch_input(
              tab, InputEvent::Touch{TouchKind::Swipe, {{0, 100, 400}, {0, 100, 100}}, 0, -300})
          .ok());
  const Json now = eval(tab, "scrollY");
  EXPECT_GE(now.get<double>(), 250.0) << "the swipe did not scroll";
  EXPECT_EQ(eval(tab, "new Promise(r=>{let n=0;(function f(){if(++n<10)requestAnimationFrame(f);"
                      "else r(scrollY)})()})"),
            now)
      << "the page was still scrolling";
}

TEST_F(CdpInput, WheelIsDoneOnceItsScrollIsInPlace) {
  const TabId tab = open(
      "<body style='height:5000px;margin:0'><iframe id=f style='position:fixed;left:300px;top:0;"
      "width:200px;height:200px' srcdoc=\"<body style='height:3000px'>\"></iframe>"
      "<button style='position:absolute;top:900px'>Far</button></body>");
  ASSERT_TRUE(wait_for(tab, "f.contentDocument&&f.contentDocument.readyState==='complete'"));
  for (int turn = 1; turn <= 3; ++turn) {
    ASSERT_TRUE(engine_->dispatch_input(tab, InputEvent::Wheel{100, 100, 0, 300}).ok());
    EXPECT_EQ(eval(tab, "window.scrollY"), 300 * turn) << "turn " << turn;
  }
  ASSERT_TRUE(engine_->dispatch_input(tab, InputEvent::Wheel{100, 100, 0, -300}).ok());
  auto snap = engine_->snapshot(tab);
  ASSERT_TRUE(snap.ok()) << snap.error().display();
  EXPECT_EQ(snap->meta.scroll_y, 600u);
  ASSERT_EQ(snap->interactive.size(), 1u);
  EXPECT_DOUBLE_EQ(snap->interactive[0].rect.y, 300.0);
  // Over a frame of the page's own site the frame's document scrolls.
  ASSERT_TRUE(engine_->dispatch_input(tab, InputEvent::Wheel{400, 100, 0, 250}).ok());
  EXPECT_EQ(eval(tab, "f.contentWindow.scrollY + ' ' + window.scrollY"), "250 600");
}

TEST_F(CdpInput, UnknownTabIsReportedBeforeAnythingIsSent) {
  auto done = engine_->dispatch_input(777, InputEvent::Wheel{0, 0, 0, 1});
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().kind, ErrorKind::TabNotFound);
}

}  // namespace
}  // namespace quillet::testing
