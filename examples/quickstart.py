"""Quillet quickstart: drive the built-in demo pages through named tools.

Runs on the in-memory engine, so no browser is needed:
    PYTHONPATH=build/python python3 examples/quickstart.py
"""

import json

import quillet


def call(browser, tool, **params):
    """Calls a tool with keyword parameters and answers its result as Python data."""
    result = json.loads(browser.tool_call(tool, json.dumps(params)))
    print(f"  {tool}({params}) -> {result}")
    return result


browser = quillet.Browser()
browser.init()  # default configuration: the in-memory engine
print(f"quillet {quillet.version()}: {browser.tool_count()} tools")

page = json.loads(browser.open("https://example.com/login"))
print(f"opened tab {page['tab']}: {page['title']} ({page['url']})")

snapshot = json.loads(browser.snapshot())
print(f"snapshot of {snapshot['title']!r}: {len(snapshot['interactive'])} elements")
for element in snapshot["interactive"]:
    label = element["text"] or element["input_type"] or ""
    print(f"  [{element['id']}] {element['tag']:<6} {label}")

print("tools:")
call(browser, "fill_form", values={"b": "alice", "c": "secret"})
call(browser, "click", id="f")  # Submit
call(browser, "click", id="g")  # the Register link opens the welcome page
call(browser, "wait_for_text", text="Welcome", timeout_ms=2000)

print("audit, newest first:")
for entry in json.loads(browser.audit()):
    print(f"  #{entry['seq']} {entry['action']} {entry['params']} ({entry['duration_ms']} ms)")

print("replay script:")
print(json.loads(browser.tool_call("export_replay", "{}"))["script"])

browser.shutdown()
