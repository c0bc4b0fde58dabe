"""Quillet: a browser kernel driven through named tools.

`Browser` is the kernel class of the native module; `Quillet` is the class that
exported replay scripts use: a `Browser` whose `tool_call` also takes the
parameters as a Python value and writes it as JSON text itself.
"""

import json as _json

from ._core import Browser, version

__all__ = ["Browser", "Quillet", "version"]


class Quillet(Browser):
    """A `Browser` whose `tool_call` also accepts parameters as a dict."""

    def tool_call(self, name, params_json):
        if not isinstance(params_json, str):
            params_json = _json.dumps(params_json, ensure_ascii=False)
        return super().tool_call(name, params_json)
