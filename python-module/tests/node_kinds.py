"""The node kinds in their fixed order: the one list of kinds of the suites.

Read from the stub: the members of its `Node` union, each by the "type" of its TypedDict. Plain
Python with no import of the module, so that the fuzz target's mutator can use it too;
test_tree_functions checks it against the kind table of the module itself."""

import ast
import os

STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "_ovra-stubs", "__init__.pyi")


def _kinds_of_stub(path):
    with open(path, encoding="utf-8") as f:
        module = ast.parse(f.read(), path)
    classes = {n.name: n for n in module.body if isinstance(n, ast.ClassDef)}
    union = next(n.value for n in module.body
                 if isinstance(n, ast.AnnAssign) and isinstance(n.target, ast.Name)
                 and n.target.id == "Node")
    # A | B | C is ((A | B) | C): the right operands from the last back, then the first.
    members = []
    while isinstance(union, ast.BinOp):
        members.append(union.right.id)
        union = union.left
    members.append(union.id)
    kinds = []
    for name in reversed(members):
        (kind,) = [s.annotation.slice.value for s in classes[name].body
                   if isinstance(s, ast.AnnAssign) and isinstance(s.target, ast.Name)
                   and s.target.id == "type"]
        kinds.append(kind)
    return tuple(kinds)


NODE_KINDS = _kinds_of_stub(STUB)
