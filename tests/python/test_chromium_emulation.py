"""Emulation and captures on the DevTools engine "chromium", against a real
headless Chromium: the viewport and device scale factor as the page sees them,
RGBA screenshots through Browser.screenshot and the C interface, PNG, JPEG and
element captures through the tools, PDF prints, time zone, touch and
geolocation as the page's own scripts read them, the accessibility tree, and
what execute_js answers for a script that throws."""

import base64
import ctypes
import json
import os
import struct

import pytest

import chromium_support
import quillet
from conftest import chromium_executable, python_dir, tool, tool_error

# Every kernel of this module's shared browser is configured with this
# viewport: a kernel applies its viewport to every page it adopts, so kernels
# that agree leave each other's pages as they were.
WIDTH, HEIGHT = 400, 300
VIEWPORT = {"width": WIDTH, "height": HEIGHT, "device_scale_factor": 1.0}

SIZE_SCRIPT = "[innerWidth, innerHeight, devicePixelRatio]"

# Four quadrants of known colours, and a blue box at (100, 50) of 60 x 30 that
# the snapshot lists (a button).
QUADRANTS = (
    "<style>body{margin:0} div{position:fixed;width:50%;height:50%} button{position:fixed;left:100px;"
    "top:50px;width:60px;height:30px;border:0;padding:0;background:#0000ff}</style>"
    "<div style='left:0;top:0;background:#ff0000'></div><div style='left:50%;top:0;background:#00ff00'></div>"
    "<div style='left:0;top:50%;background:#ffffff'></div><div style='left:50%;top:50%;background:#000000'></div>"
    "<button aria-label=box></button>"
)
# (x, y) -> (r, g, b, a), away from the box and the quadrant edges.
QUADRANT_PIXELS = {
    (20, 20): (255, 0, 0, 255),
    (300, 20): (0, 255, 0, 255),
    (20, 200): (255, 255, 255, 255),
    (300, 200): (0, 0, 0, 255),
    (130, 65): (0, 0, 255, 255),
}


def js(browser, script):
    return tool(browser, "execute_js", script=script)["result"]


def pixel(rgba, width, x, y):
    at = (y * width + x) * 4
    return tuple(rgba[at:at + 4])


def check_quadrants(width, height, rgba):
    assert (width, height) == (WIDTH, HEIGHT)
    assert len(rgba) == WIDTH * HEIGHT * 4
    for (x, y), colour in QUADRANT_PIXELS.items():
        assert pixel(rgba, width, x, y) == colour, (x, y)


def kernel_on(ws_url, viewport=VIEWPORT):
    b = quillet.Browser()
    config = {"engine": "chromium", "cdp_url": ws_url}
    if viewport is not None:
        config["viewport"] = viewport
    b.init(json.dumps(config))
    return b


@pytest.fixture(scope="module")
def cdp(chromium):
    """A kernel on the module's browser with the module's viewport and one tab
    (in place of the shared one, so the shared `page` fixture loads pages here)."""
    b = kernel_on(chromium.ws_url)
    b.open("about:blank")
    yield b
    b.shutdown()


@pytest.fixture
def own_chromium():
    """A browser of the test's own, for kernels whose viewport differs."""
    browsers = []

    def launch(start_url=None):
        browser = chromium_support.Chromium(chromium_executable(), start_url=start_url)
        browsers.append(browser)
        return browser

    yield launch
    for browser in browsers:
        browser.close()


# --- The viewport ------------------------------------------------------------------------


def test_configured_viewport_is_what_adopted_and_opened_tabs_see(own_chromium, page_server):
    adopted_url = page_server.add("<p>already open</p>")
    browser = own_chromium(start_url=adopted_url)
    b = kernel_on(browser.ws_url, {"width": 640, "height": 480, "device_scale_factor": 1.5})
    try:
        # The page the browser showed before the kernel came.
        tabs = tool(b, "list_tabs")["tabs"]
        assert [t["url"] for t in tabs] == [adopted_url]
        assert js(b, SIZE_SCRIPT) == [640, 480, 1.5]
        # A tab the kernel opens, and the same tab on another origin.
        opened = json.loads(b.open(page_server.add("<p>opened</p>")))["tab"]
        assert tool(b, "get_active_tab")["tab"] == opened
        assert js(b, SIZE_SCRIPT) == [640, 480, 1.5]
        other = chromium_support.PageServer()
        try:
            tool(b, "navigate", url=other.add("<p>elsewhere</p>"))
            assert js(b, SIZE_SCRIPT) == [640, 480, 1.5]
        finally:
            other.close()
        # The capture is in device pixels.
        width, height, rgba = b.screenshot()
        assert (width, height, len(rgba)) == (960, 720, 960 * 720 * 4)
        # And so is an element's crop of it, taken where the element shows.
        tool(b, "navigate", url=page_server.add(
            "<body style='margin:0;background:#ffffff'><button style='position:absolute;left:40px;"
            "top:20px;width:60px;height:30px;border:0;padding:0;background:#0000ff'></button></body>"))
        b.snapshot()
        crop = tool(b, "screenshot_element", id="a")
        assert (crop["width"], crop["height"]) == (90, 45)
        pixels = base64.b64decode(crop["base64"])
        assert set(pixels[i:i + 4] for i in range(0, len(pixels), 4)) == {b"\x00\x00\xff\xff"}
    finally:
        b.shutdown()


def test_set_viewport_changes_the_tab_and_the_tabs_opened_later(own_chromium, page_server):
    b = kernel_on(own_chromium().ws_url, {"width": 640, "height": 480, "device_scale_factor": 2.0})
    try:
        first = json.loads(b.open(page_server.add("<p>first</p>")))["tab"]
        assert js(b, SIZE_SCRIPT) == [640, 480, 2]
        b.set_viewport(500, 320)
        # The host's set_viewport asks for a scale factor of 1.
        assert js(b, SIZE_SCRIPT) == [500, 320, 1]
        assert b.screenshot()[:2] == (500, 320)
        second = tool(b, "new_tab", url=page_server.add("<p>second</p>"))["tab"]
        assert js(b, SIZE_SCRIPT) == [500, 320, 1]
        assert tool(b, "execute_js", script=SIZE_SCRIPT, tab=first)["result"] == [500, 320, 1]
        assert second != first
    finally:
        b.shutdown()


def test_without_a_configured_viewport_tabs_keep_the_browser_size(own_chromium, page_server):
    b = kernel_on(own_chromium().ws_url, None)
    try:
        b.open(page_server.add("<p>plain</p>"))
        # The size the test browser's window gives (--window-size=1000,700).
        width, height, scale = js(b, SIZE_SCRIPT)
        assert (width, scale) == (1000, 1)
        assert 0 < height <= 700
    finally:
        b.shutdown()


# --- Captures ----------------------------------------------------------------------------


def test_rgba_screenshot_holds_the_page_colours(cdp, page):
    page(QUADRANTS)
    check_quadrants(*cdp.screenshot())
    shot = tool(cdp, "screenshot")
    assert shot["format"] == "rgba"
    check_quadrants(shot["width"], shot["height"], base64.b64decode(shot["base64"]))


def c_library():
    path = os.path.join(os.path.dirname(python_dir()), "lib", "libquillet.so")
    lib = ctypes.CDLL(path)
    for name in ("quillet_init", "quillet_open", "quillet_screenshot", "quillet_set_viewport", "quillet_get_view",
                 "quillet_shutdown"):
        getattr(lib, name).restype = ctypes.c_void_p
    lib.quillet_set_viewport.argtypes = [ctypes.c_uint32, ctypes.c_uint32]
    for name in ("quillet_init", "quillet_open"):
        getattr(lib, name).argtypes = [ctypes.c_char_p]
    lib.quillet_free_string.argtypes = [ctypes.c_void_p]
    lib.quillet_free_string.restype = None
    return lib


def c_call(lib, name, *args):
    """Calls a quillet_* export that answers JSON, frees the text, parses it."""
    answer = getattr(lib, name)(*args)
    assert answer, f"{name} answered NULL"
    try:
        return json.loads(ctypes.string_at(answer).decode("utf-8"))
    finally:
        lib.quillet_free_string(answer)


def test_c_interface_screenshot_holds_the_page_colours(chromium, page_server):
    lib = c_library()
    config = json.dumps({"engine": "chromium", "cdp_url": chromium.ws_url, "viewport": VIEWPORT})
    assert "error" not in c_call(lib, "quillet_init", config.encode())
    try:
        opened = c_call(lib, "quillet_open", page_server.add(QUADRANTS).encode())
        assert "error" not in opened, opened
        shot = c_call(lib, "quillet_screenshot")
        assert shot["format"] == "rgba"
        check_quadrants(shot["width"], shot["height"], base64.b64decode(shot["base64"]))
        # This engine draws into no view of the host's.
        assert c_call(lib, "quillet_get_view") == {"view": None}
        assert c_call(lib, "quillet_set_viewport", 240, 160) == {"ok": True}
        shot = c_call(lib, "quillet_screenshot")
        assert (shot["width"], shot["height"]) == (240, 160)
        assert len(base64.b64decode(shot["base64"])) == 240 * 160 * 4
    finally:
        c_call(lib, "quillet_shutdown")


@pytest.mark.parametrize("fmt", ["png", "jpeg"])
def test_encoded_screenshot_is_a_file_of_the_viewport_size(cdp, page, fmt):
    page(QUADRANTS)
    shot = tool(cdp, "screenshot", format=fmt)
    data = base64.b64decode(shot["base64"])
    assert (shot["format"], shot["width"], shot["height"]) == (fmt, WIDTH, HEIGHT)
    if fmt == "png":
        assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
        assert struct.unpack(">II", data[16:24]) == (WIDTH, HEIGHT)
    else:
        assert data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9"
    assert len(data) > 100


@pytest.mark.parametrize("fmt", ["gif", "PNG", "jpg", "JPEG", "", "png "])
def test_other_format_names_are_refused(cdp, page, fmt):
    page(QUADRANTS)
    assert tool_error(cdp, "screenshot", format=fmt) == (
        f"quillet[invalid_argument]: unsupported capture format '{fmt}' (png|jpeg)")


def test_screenshot_element_crops_the_element(cdp, page):
    page(QUADRANTS)
    crop = tool(cdp, "screenshot_element", id="a")
    assert (crop["format"], crop["width"], crop["height"]) == ("rgba", 60, 30)
    pixels = base64.b64decode(crop["base64"])
    assert len(pixels) == 60 * 30 * 4
    assert set(pixels[i:i + 4] for i in range(0, len(pixels), 4)) == {b"\x00\x00\xff\xff"}


@pytest.mark.parametrize("where,height", [
    ("top:3000px;left:20px", 30),  # below the fold: the capture of the viewport left it out
    ("top:-10px;left:20px", 20),  # above the page's top: only what shows, no row below it
])
def test_screenshot_element_brings_the_element_into_view_first(cdp, page, where, height):
    page("<body style='margin:0;height:6000px;background:#ffffff'><button style='position:absolute;"
         f"{where};width:60px;height:30px;border:0;padding:0;background:#0000ff'>"
         "</button></body>")
    crop = tool(cdp, "screenshot_element", id="a")
    assert (crop["format"], crop["width"], crop["height"]) == ("rgba", 60, height)
    pixels = base64.b64decode(crop["base64"])
    assert set(pixels[i:i + 4] for i in range(0, len(pixels), 4)) == {b"\x00\x00\xff\xff"}


def test_screenshot_element_of_an_element_longer_than_the_viewport_shows_its_start(cdp, page):
    # A red band at the top of a list 2,400 px long, blue below it: the crop
    # of the viewport must hold the top, not a slice of the middle.
    page("<body style='margin:0;height:6000px'><div style='height:900px'></div>"
         "<div tabindex=0 style='width:60px;height:2400px;background:#0000ff'>"
         "<div style='height:40px;background:#ff0000'></div></div></body>")
    crop = tool(cdp, "screenshot_element", id="a")
    viewport = tool(cdp, "execute_js", script="innerHeight")["result"]
    assert (crop["width"], crop["height"]) == (60, viewport)
    pixels = base64.b64decode(crop["base64"])
    row = 60 * 4
    assert pixels[:4] == b"\xff\x00\x00\xff" and pixels[39 * row:39 * row + 4] == b"\xff\x00\x00\xff"
    assert pixels[41 * row:41 * row + 4] == b"\x00\x00\xff\xff"


def test_save_as_pdf_writes_a_pdf_file(cdp, page, tmp_path):
    page("<h1>Printed</h1><p>Some text to print.</p>")
    path = tmp_path / "made" / "here" / "page.pdf"
    answer = tool(cdp, "save_as_pdf", path=str(path))
    data = path.read_bytes()
    assert answer == {"bytes": len(data), "ok": True, "path": str(path)}
    assert data.startswith(b"%PDF-") and b"%%EOF" in data[-32:]


def test_save_as_pdf_after_the_pages_own_print_request(cdp, page, tmp_path):
    # The module's browser keeps the print preview, which a headless browser
    # never shows: the page's window.print() stays pending until the tab
    # navigates. (The library's own launches answer it at once instead.)
    page("<h1>Invoice</h1><button onclick='window.print()'>Print</button>")
    path = tmp_path / "page.pdf"
    tool(cdp, "click", ref={"kind": "text", "value": "Print"})
    assert tool_error(cdp, "save_as_pdf", path=str(path)) == (
        "quillet[view]: the page's own print request (window.print) is still open in the browser: "
        "close its print preview, or navigate or reload the tab, then print again")
    assert not path.exists()
    tool(cdp, "reload")
    assert tool(cdp, "save_as_pdf", path=str(path))["ok"] is True


def test_get_view_answers_none(cdp, page):
    page("<p>x</p>")
    assert cdp.get_view() is None


# --- Emulation, as the page's own scripts see it -------------------------------------------


def test_time_zone_is_what_the_page_reads(cdp, page):
    page("<p>clock</p>")
    assert tool(cdp, "set_timezone", timezone_id="Asia/Tokyo") == {"ok": True, "timezone_id": "Asia/Tokyo"}
    assert js(cdp, "Intl.DateTimeFormat().resolvedOptions().timeZone") == "Asia/Tokyo"
    assert js(cdp, "new Date(0).getTimezoneOffset()") == -540
    tool(cdp, "set_timezone", timezone_id="America/New_York")
    assert js(cdp, "Intl.DateTimeFormat().resolvedOptions().timeZone") == "America/New_York"
    assert js(cdp, "new Date(0).getTimezoneOffset()") == 300
    # A zone the browser does not know is turned down also over one in place,
    # which stays.
    assert "Invalid timezone id" in tool_error(cdp, "set_timezone", timezone_id="Asia/Tokyoo")
    assert js(cdp, "Intl.DateTimeFormat().resolvedOptions().timeZone") == "America/New_York"


def test_touch_emulation_is_what_the_page_reads(cdp, page):
    url = page("<p>touch</p>")
    try:
        assert tool(cdp, "set_touch_emulation", enabled=True) == {"enabled": True, "ok": True}
        assert js(cdp, "navigator.maxTouchPoints") == 5
        # Touch event handlers exist in documents made after the switch.
        tool(cdp, "navigate", url=url)
        assert js(cdp, "'ontouchstart' in window") is True
        # A tab opened later is on the same device from its first script on,
        # as a mobile site picks its layout and its input at load.
        loaded = page("<script>window.atLoad = [navigator.maxTouchPoints, 'ontouchstart' in window]"
                      "</script>")
        first = tool(cdp, "get_active_tab")["tab"]
        for _ in range(3):
            opened = tool(cdp, "new_tab", url=loaded)["tab"]
            try:
                assert js(cdp, "window.atLoad") == [5, True]
            finally:
                tool(cdp, "close_tab", tab=opened)
                tool(cdp, "switch_tab", tab=first)
    finally:
        assert tool(cdp, "set_touch_emulation", enabled=False) == {"enabled": False, "ok": True}
    assert js(cdp, "navigator.maxTouchPoints") == 0


POSITION = (
    "new Promise(r => navigator.geolocation.getCurrentPosition("
    "p => r([p.coords.latitude, p.coords.longitude, p.coords.accuracy]),"
    " e => r('error ' + e.code + ': ' + e.message), {timeout: 5000}))"
)


def test_geolocation_is_what_the_page_reads(cdp, page):
    page("<p>where</p>")
    assert tool(cdp, "set_geolocation", latitude=48.8584, longitude=2.2945, accuracy=12.5) == {
        "latitude": 48.8584, "longitude": 2.2945, "ok": True}
    assert js(cdp, POSITION) == [48.8584, 2.2945, 12.5]
    # Without an accuracy: 100 meters.
    tool(cdp, "set_geolocation", latitude=-33.8568, longitude=151.2153)
    assert js(cdp, POSITION) == [-33.8568, 151.2153, 100]


def test_geolocation_and_viewport_in_an_isolated_browser_context(chromium, page_server):
    b = quillet.Browser()
    b.init(json.dumps({"engine": "chromium", "cdp_url": chromium.ws_url, "viewport": VIEWPORT,
                       "isolated_profiles": True}))
    try:
        b.open(page_server.add("<p>own context</p>"))
        assert js(b, SIZE_SCRIPT) == [WIDTH, HEIGHT, 1]
        tool(b, "set_geolocation", latitude=35.6586, longitude=139.7454, accuracy=3)
        assert js(b, POSITION) == [35.6586, 139.7454, 3]
    finally:
        b.shutdown()


# --- Accessibility tree ------------------------------------------------------------------

AX_PAGE = (
    "<h1>Main title</h1><h2>Section</h2>"
    "<button aria-pressed=true>Bold</button><button disabled>Gone</button>"
    "<label><input type=checkbox checked> Agree</label>"
    "<a href='#next'>Next page</a>"
    "<input aria-label=Name value=Ada>"
    "<button aria-expanded=false>Menu</button>"
    "<select aria-label=Size><option>S</option><option selected>M</option></select>"
    "<div>plain <span>text</span></div>"
)


def test_accessibility_tree_lists_roles_names_and_states(cdp, page):
    page(AX_PAGE)
    tree = tool(cdp, "get_accessibility_tree")
    assert "fallback" not in tree
    assert tree["count"] == len(tree["tree"])
    nodes = {(n["role"], n["name"]): n for n in tree["tree"]}
    assert all(set(n) == {"description", "name", "props", "role", "value"} for n in tree["tree"])
    assert not {"none", "presentation", "generic"} & {n["role"] for n in tree["tree"]}
    expected = {
        ("heading", "Main title"): {"level": 1},
        ("heading", "Section"): {"level": 2},
        ("button", "Bold"): {"pressed": "true"},
        ("button", "Gone"): {"disabled": True},
        ("checkbox", "Agree"): {"checked": "true"},
        ("link", "Next page"): {},
        ("textbox", "Name"): {},
        ("button", "Menu"): {"expanded": False},
        ("option", "M"): {"selected": True},
    }
    for key, props in expected.items():
        assert key in nodes, key
        assert nodes[key]["props"] == props, key
    assert nodes[("textbox", "Name")]["value"] == "Ada"
    assert nodes[("combobox", "Size")]["value"] == "M"


def test_accessibility_tree_reads_the_values_of_range_widgets(cdp, page):
    # The browser reports these values as numbers, not as texts.
    page("<div role=slider tabindex=0 aria-label=Volume aria-valuenow=50 aria-valuemin=0 "
         "aria-valuemax=100></div>"
         "<div role=spinbutton tabindex=0 aria-label=Quantity aria-valuenow=5>5</div>"
         "<div role=progressbar aria-label=Upload aria-valuenow=40.5></div>"
         "<input type=range aria-label=Range min=0 max=100 value=30>"
         "<input type=number aria-label=Count value=7>"
         "<script>document.querySelector('[role=slider]').onkeydown = e => "
         "e.target.setAttribute('aria-valuenow', 51)</script>")
    tool(cdp, "focus", ref={"kind": "css", "value": "[role=slider]"})
    tool(cdp, "press", key="ArrowRight")
    values = {(n["role"], n["name"]): n["value"] for n in tool(cdp, "get_accessibility_tree")["tree"]}
    assert {key: values.get(key) for key in [
        ("slider", "Volume"), ("spinbutton", "Quantity"), ("progressbar", "Upload"),
        ("slider", "Range"), ("spinbutton", "Count")]} == {
        ("slider", "Volume"): "51", ("spinbutton", "Quantity"): "5",
        ("progressbar", "Upload"): "40.5", ("slider", "Range"): "30", ("spinbutton", "Count"): "7"}


# --- A script that throws ----------------------------------------------------------------


@pytest.mark.parametrize(
    "script,error",
    [
        ("throw new Error('boom here')", "Error: boom here"),
        ("throw new Error('two\\nlines')", "Error: two\nlines"),
        ("null.x", "TypeError: Cannot read properties of null (reading 'x')"),
        ("throw 'plain text'", "plain text"),
        ("throw 42", "42"),
        ("Promise.reject(new RangeError('later'))", "RangeError: later"),
    ],
)
def test_a_script_that_throws_answers_what_was_thrown(cdp, page, script, error):
    page("<p>js</p>")
    assert tool(cdp, "execute_js", script=script) == {"result": {"error": error}}
