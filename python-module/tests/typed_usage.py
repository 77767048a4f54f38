"""A typed use of every function of `_ovra`, written as a user of the stubs writes it: pyright in
strict mode accepts it as it stands (test_typecheck.py), and it runs against the module, so the
narrowings it relies on hold for the dicts that the module really returns."""

from typing import TYPE_CHECKING, assert_never, assert_type

import _ovra

if TYPE_CHECKING:
    from _ovra import (ComponentNode, Diagnostic, HeadingNode, LinkNode, MathExpr, MathInlineNode,
                       Node, Root)

DOC = r"""---
title: Orbits
---
# Kepler's law

<TableOfContents />

## Periods

The period grows as $T^2 \propto a^3$, and $\frac{1}{2} \sqrt[3]{x}$ is $\left( x \right)$.

$$ {#eq:sum}
\sum_{i=1}^{n} i = \begin{cases} 0 & n = 0 \\ x & \text{else} \end{cases}
$$

<Note kind="tip" level={2} data={$orbit.period}>
Fixed in #12, see [the docs](https://example.org "Docs").
</Note>
"""


def math_children(expr: "MathExpr") -> "list[MathExpr]":
    """The math nodes directly inside one, for every one of the 34 kinds."""
    match expr:
        case {"type": "ident" | "number" | "operator" | "text" | "space" | "chem" | "error"}:
            return []
        case {"type": "row"}:
            return expr["children"]
        case {"type": "fenced"}:
            return expr["body"]
        case {"type": "superscript" | "subscript"}:
            return [expr["base"], expr["script"]]
        case {"type": "subsuperscript"}:
            return [expr["base"], expr["sub"], expr["sup"]]
        case {"type": "frac"}:
            return [expr["numerator"], expr["denominator"]]
        case {"type": "sqrt"}:
            index = expr["index"]
            return [expr["body"]] if index is None else [index, expr["body"]]
        case {"type": "overbrace" | "underbrace"}:
            annotation = expr["annotation"]
            return [expr["body"]] + ([] if annotation is None else [annotation])
        case {"type": "overset"}:
            return [expr["over"], expr["base"]]
        case {"type": "underset"}:
            return [expr["under"], expr["base"]]
        case {"type": "big_operator"}:
            return [e for e in (expr["lower"], expr["upper"]) if e is not None]
        case {"type": "matrix" | "array"}:
            return [cell for row in expr["rows"] for cell in row]
        case {"type": "cases"}:
            out: list[MathExpr] = []
            for case_row in expr["rows"]:
                out.append(case_row["expr"])
                if case_row["condition"] is not None:
                    out.append(case_row["condition"])
            return out
        case {"type": "align"}:
            return [cell for align_row in expr["rows"] for cell in align_row["cells"]]
        case {"type": "gather"}:
            return expr["rows"]
        case {"type": "overline" | "underline" | "accent" | "phantom" | "h_phantom" | "v_phantom"
              | "smash" | "style_override" | "font_override" | "color"}:
            return [expr["body"]]
        case _:
            assert_never(expr)


def math_kinds(expr: "MathExpr") -> list[str]:
    """The kinds of a math tree in pre-order, walked with an explicit stack."""
    kinds: list[str] = []
    stack = [expr]
    while stack:
        e = stack.pop()
        kinds.append(e["type"])
        stack.extend(reversed(math_children(e)))
    return kinds


def heading_ids(tree: "Root") -> list[str]:
    headings = _ovra.query_all(tree, "heading")
    assert_type(headings, "list[HeadingNode]")
    return [h.get("id", "") for h in headings]


def main() -> None:
    tree = _ovra.parse(DOC)
    assert_type(tree, "Root")
    assert tree["frontmatter"] == {"title": "Orbits"}

    kinds: list[str] = []
    for node in tree["children"]:
        kinds.append(node["type"])
        if node["type"] == "heading":
            assert_type(node, "HeadingNode")
            assert 1 <= node["depth"] <= 6 and "id" not in node
        elif node["type"] == "component" and node["name"] == "Note":
            assert_type(node, "ComponentNode")
            values = {a["name"]: a["value"] for a in node["attributes"]}
            assert values["kind"] == "tip" and values["level"] == 2
            data = values["data"]
            assert isinstance(data, dict) and data["path"] == "orbit.period"
    assert kinds == ["heading", "component", "heading", "paragraph", "math_display", "component"]

    formulas: list[MathInlineNode] = _ovra.query_all(tree, "math_inline")
    assert [f["raw"] for f in formulas][0] == r"T^2 \propto a^3"
    seen = {kind for f in formulas for kind in math_kinds(f["tree"])}
    for display in _ovra.query_all(tree, "math_display"):
        assert display.get("label") == "eq:sum"
        seen.update(math_kinds(display["tree"]))
    assert {"row", "superscript", "operator", "frac", "sqrt", "fenced", "big_operator",
            "cases", "text"} <= seen, seen

    defaults = _ovra.parse_with_defaults(DOC)
    assert heading_ids(defaults) == ["kepler-s-law", "periods"]
    toc: list[LinkNode] = _ovra.query_all(defaults, "link")
    assert toc[0]["url"] == "#periods" and toc[0]["position"]["start"]["line"] == 0

    for names in (["github"], ("auto-slug", "github")):
        linked = _ovra.parse_with_transforms(DOC, names, repo="acme/rocket")
        urls = [link["url"] for link in _ovra.query_all(linked, "link")]
        assert "https://github.com/acme/rocket/issues/12" in urls, urls

    schema = {"components": {"Note": {"props": {"kind": {"type": "enum", "values": ["tip"]}}}}}
    diagnostics: list[Diagnostic] = _ovra.validate(tree, schema)
    assert [(d["severity"], d["line"], d["message"]) for d in diagnostics] == [
        ("warning", 16, "unknown prop `level` on <Note>"),
        ("warning", 16, "unknown prop `data` on <Note>")]

    some_kind = "text" if diagnostics else "link"
    nodes: list[Node] = _ovra.query_all(tree, some_kind)
    text = _ovra.collect_text(tree)
    assert_type(text, str)
    assert "".join(n["value"] for n in nodes if n["type"] == "text") == text

    assert_type(_ovra.version(), str)
    print("ok", _ovra.version())


if __name__ == "__main__":
    main()
