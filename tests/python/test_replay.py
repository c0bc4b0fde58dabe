import json

import quillet
from conftest import LOGIN, run_python

# Parameter values that a replay script has to spell correctly in Python.
CALLS = [
    ("navigate", {"url": LOGIN + '?q="ü\\x"&n=日本', "wait": None}),
    ("type", {"id": "b", "text": 'Zoë "quoted" back\\slash \\n ✓ 😀', "clear": True,
              "delay_ms": None}),
    ("click", {"id": "d", "force": False, "note": "it's\ttabbed\r\n"}),
    ("press", {"key": "Enter"}),
]


def test_exported_replay_script_runs_and_repeats_the_calls():
    b = quillet.Quillet()
    b.init()
    b.open(LOGIN)
    for name, params in CALLS:
        b.tool_call(name, params)
    expected = [(e["action"], e["params"]) for e in reversed(json.loads(b.audit()))]
    script = json.loads(b.tool_call("export_replay", "{}"))["script"]
    b.shutdown()

    assert script.rstrip().endswith("b.shutdown()")
    probe = script.replace("\nb.shutdown()", "\nprint(b.audit())\nb.shutdown()")
    result = run_python(probe)
    assert result.returncode == 0, result.stderr + "\n" + script
    replayed = [(e["action"], e["params"]) for e in reversed(json.loads(result.stdout))]
    assert replayed == expected
