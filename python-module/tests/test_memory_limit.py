"""Running out of address space inside a call never ends the process: the call raises."""

import json
import os
import subprocess
import sys
import textwrap
import unittest

from support import SANITIZED

# Each call runs in a child of one process, forked from the state that the calls before it built,
# with the address space limited to what the child maps plus a margin. The call either returns or
# raises MemoryError or the module's internal fault, and the child reports which; a child that dies
# reports nothing.
SCRIPT = textwrap.dedent(r"""
    import json, os, resource, threading
    import _ovra

    MARGINS = [0.1, 0.3, 0.7, 1.5, 3, 4.5, 8, 12, 16]
    attrs = '<C data={{{"a": [1, {"b": [2, 3]}], "c": {"d": "e"}}}}/>\n\ntext $x^2$\n\n' * 5000
    yaml = ("---\n" + "".join(f"k{i}:\n  a: [1, {{b: [2, 3]}}]\n  c: {{d: e}}\n"
                              for i in range(5000)) + "---\ntext\n")
    doc = "# Head $x$\n\npara #12 @dev\n\n" * 5000

    def vm_size():
        with open("/proc/self/status") as f:
            return next(int(l.split()[1]) for l in f if l.startswith("VmSize:")) * 1024

    def limited(margin, fn, *args):
        limit = vm_size() + int(margin * (1 << 20))
        resource.setrlimit(resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
        try:
            fn(*args)
            return "returned"
        except BaseException as e:
            return f"{type(e).__name__}: {e}"
        finally:
            resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

    def in_child(work):
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            os.write(w, work().encode()[:300])
            os._exit(0)
        os.close(w)
        with os.fdopen(r, "rb") as f:
            outcome = f.read().decode()
        _, status = os.waitpid(pid, 0)
        return outcome if status == 0 else f"died: wait status {status}"

    def in_thread(margin, fn, *args):
        box = []
        t = threading.Thread(target=lambda: box.append(limited(margin, fn, *args)))
        t.start()
        t.join()
        return box[0]

    out = {}
    # The first call of the process, and the first call of a new thread: the runtime sets up its
    # data for a thread when the thread first needs it.
    out["first call"] = [in_child(lambda: limited(m, _ovra.parse, attrs)) for m in MARGINS]
    out["first call of a thread"] = [in_child(lambda: in_thread(m, _ovra.parse, attrs))
                                     for m in MARGINS]

    def parse_frontmatter(text):
        # A frontmatter dropped for want of memory would pass for one that is not valid YAML.
        if _ovra.parse(text)["frontmatter"] is None:
            raise AssertionError("the frontmatter was dropped")

    tree = _ovra.parse(doc)
    exact_tree = dict(tree, children=tuple(tree["children"]))
    schema = {"components": {"C": {"props": {}}}}
    calls = {
        "parse, JSON attributes": (_ovra.parse, attrs),
        "parse, YAML frontmatter": (parse_frontmatter, yaml),
        "parse_with_defaults": (_ovra.parse_with_defaults, doc),
        "parse_with_transforms": (_ovra.parse_with_transforms, doc, ["auto-slug", "toc", "github"]),
        "collect_text": (_ovra.collect_text, tree),
        "query_all": (_ovra.query_all, tree, "text"),
        "validate": (_ovra.validate, tree, schema),
        "collect_text, exact read": (_ovra.collect_text, exact_tree),
        "validate, exact read": (_ovra.validate, exact_tree, schema),
    }
    for name, (fn, *args) in calls.items():
        out[name] = [in_child(lambda: limited(m, fn, *args)) for m in MARGINS]
    print(json.dumps(out))
""")

# A list or dict that the interpreter cannot make for a result is a ValueError with the
# interpreter's text.
ACCEPTED = ("returned", "MemoryError", "InternalError: out of memory", "ValueError: MemoryError")


@unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit leaves")
class MemoryLimitTest(unittest.TestCase):
    def test_every_call_lives_and_raises(self):
        # One malloc arena for every thread: a thread's own arena reserves its address space
        # ahead, and the limit would only bind once that is used up.
        run = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True,
                             timeout=300, env=dict(os.environ, MALLOC_ARENA_MAX="1"))
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        for name, outcomes in json.loads(run.stdout).items():
            with self.subTest(name):
                for outcome in outcomes:
                    self.assertTrue(outcome.startswith(ACCEPTED), outcome)
                # The smallest margin is too small for any of these calls.
                self.assertNotEqual(outcomes[0], "returned")


if __name__ == "__main__":
    unittest.main()
