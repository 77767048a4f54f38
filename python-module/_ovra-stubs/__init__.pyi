# Types of the extension module `_ovra`, for type checkers and editors (PEP 561 stub package).
# The TypedDicts describe the dicts that the module returns; they exist for type checkers only,
# so import them under `if typing.TYPE_CHECKING:`. A tree or schema argument is typed as broadly
# as the module reads it: any Mapping, or a dataclass instance, holding the dictionary form.

from collections.abc import Mapping, Sequence
from typing import (Any, ClassVar, Literal, NotRequired, Protocol, TypeAlias, TypedDict,
                    type_check_only)

__all__ = [
    "parse",
    "parse_with_defaults",
    "parse_with_transforms",
    "validate",
    "collect_text",
    "query_all",
    "version",
]

# Any dataclass instance (the module reads its fields as a mapping's entries).
@type_check_only
class _DataclassInstance(Protocol):
    __dataclass_fields__: ClassVar[dict[str, Any]]

JsonValue: TypeAlias = None | bool | int | float | str | list[JsonValue] | dict[str, JsonValue]

# Positions count UTF-8 bytes: `text.encode()[start["offset"]:end["offset"]].decode()` is the
# node's source. Lines and columns start at 1, offsets at 0.
@type_check_only
class Point(TypedDict):
    column: int
    line: int
    offset: int

@type_check_only
class Position(TypedDict):
    end: Point
    start: Point

@type_check_only
class TextNode(TypedDict):
    position: Position
    type: Literal["text"]
    value: str

@type_check_only
class CodeInlineNode(TypedDict):
    lang: NotRequired[str]
    position: Position
    type: Literal["code_inline"]
    value: str

@type_check_only
class CodeBlockNode(TypedDict):
    caption: NotRequired[str]
    diff: NotRequired[bool]
    highlight: NotRequired[list[int]]
    lang: NotRequired[str]
    meta: NotRequired[str]
    position: Position
    showLineNumbers: NotRequired[bool]
    title: NotRequired[str]
    type: Literal["code_block"]
    value: str

@type_check_only
class StandardBlockNode(TypedDict):
    checked: NotRequired[bool]
    children: list[Node]
    depth: NotRequired[int]
    id: NotRequired[str]
    ordered: NotRequired[bool]
    position: Position
    type: Literal[
        "paragraph", "heading", "list", "list_item", "blockquote", "thematic_break", "html",
        "table", "table_row", "table_cell", "emphasis", "strong", "strikethrough",
        "definition_list", "definition_term", "definition_description",
    ]

@type_check_only
class LinkNode(TypedDict):
    children: list[Node]
    position: Position
    title: NotRequired[str]
    type: Literal["link"]
    url: str

@type_check_only
class ImageNode(TypedDict):
    alt: NotRequired[str]
    children: list[Node]
    position: Position
    title: NotRequired[str]
    type: Literal["image"]
    url: str

@type_check_only
class FootnoteNode(TypedDict):
    children: list[Node]
    label: str
    position: Position
    type: Literal["footnote_definition", "footnote_reference"]

@type_check_only
class MathInlineNode(TypedDict):
    position: Position
    raw: str
    tree: dict[str, Any]  # the math tree: "type" (34 kinds) and the fields of its kind
    type: Literal["math_inline"]

@type_check_only
class MathDisplayNode(TypedDict):
    label: NotRequired[str]
    position: Position
    raw: str
    tree: dict[str, Any]  # the math tree: "type" (34 kinds) and the fields of its kind
    type: Literal["math_display"]

@type_check_only
class CitationKey(TypedDict):
    id: str
    locator: NotRequired[str]
    prefix: NotRequired[str]

@type_check_only
class CitationNode(TypedDict):
    keys: list[CitationKey]
    position: Position
    type: Literal["citation"]

@type_check_only
class CrossRefNode(TypedDict):
    position: Position
    target: str
    type: Literal["cross_ref"]

# An attribute value that refers to a variable: a variable node without "type".
@type_check_only
class VariableRef(TypedDict):
    path: str
    position: Position

@type_check_only
class AttributeNode(TypedDict):
    name: str
    position: Position
    value: JsonValue | VariableRef

@type_check_only
class ComponentNode(TypedDict):
    attributes: list[AttributeNode]
    children: list[Node]
    isInline: bool
    name: str
    position: Position
    rawContent: NotRequired[str]
    type: Literal["component"]

@type_check_only
class VariableNode(TypedDict):
    path: str
    position: Position
    type: Literal["variable"]

@type_check_only
class ErrorNode(TypedDict):
    message: str
    position: Position
    rawContent: str
    type: Literal["error"]

Node: TypeAlias = (
    TextNode | CodeInlineNode | CodeBlockNode | StandardBlockNode | LinkNode | ImageNode
    | FootnoteNode | MathInlineNode | MathDisplayNode | CitationNode | CrossRefNode
    | ComponentNode | VariableNode | ErrorNode
)

@type_check_only
class Root(TypedDict):
    children: list[Node]
    frontmatter: JsonValue
    position: Position
    type: Literal["root"]

@type_check_only
class Diagnostic(TypedDict):
    column: int
    component: str
    line: int
    message: str
    severity: Literal["error", "warning"]

def parse(input: str) -> Root:
    """Parse an OVRA document and return the AST as a Python dict."""

def parse_with_defaults(input: str) -> Root:
    """Parse with default transforms (auto-slug + table of contents)."""

def parse_with_transforms(input: str, transforms: Sequence[str], repo: str | None = None) -> Root:
    """Parse with a specific set of transforms."""

def validate(ast: Mapping[str, Any] | _DataclassInstance,
             schema: Mapping[str, Any] | _DataclassInstance) -> list[Diagnostic]:
    """Validate an AST dict against a schema dict."""

def collect_text(ast: Mapping[str, Any] | _DataclassInstance) -> str:
    """Extract plain text from an AST dict."""

def query_all(ast: Mapping[str, Any] | _DataclassInstance, node_type: str) -> list[Node]:
    """Find all nodes of a given type. Returns a list of node dicts."""

def version() -> str:
    """Return the OVRA parser version."""
